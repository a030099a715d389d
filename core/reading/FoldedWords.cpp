#include "reading/FoldedWords.h"

#include "platform/Text.h"
#include "reading/PorterStemmer.h"
#include "reading/StopWords.h"
#include "reading/TextFolding.h"

namespace nivlet {
namespace {

std::string spaceJoined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

// Counted as the reader sees characters; a word of three bytes or more that is not ASCII may
// still be two characters.
bool atMostTwoCharacters(std::string_view word) {
    if (word.size() <= 2) return true;
    return !Text::isASCII(word) && Text::graphemeCount(word) <= 2;
}

}  // namespace

std::vector<std::string> foldedWords(std::string_view text) {
    std::vector<std::string> out;
    std::string room;
    forEachFoldedWord(text, room, [&](std::string_view word) {
        out.emplace_back(word);
        return true;
    });
    return out;
}

std::set<std::string> keyIdeaWords(std::string_view text) {
    std::set<std::string> words;
    for (const std::string& word : foldedWords(text)) {
        if (atMostTwoCharacters(word) || isStopWord(word)) continue;
        words.insert(PorterStemmer::stem(word));
    }
    return words;
}

std::optional<std::int64_t> sentenceIndex(std::string_view quote, std::span<const ReadingPlan::Sentence> sentences) {
    const std::vector<std::string> quoteWords = foldedWords(quote);
    if (quoteWords.size() < quoteWordsLeast) return std::nullopt;
    const std::string quoted = spaceJoined(quoteWords);
    std::optional<std::int64_t> holding;
    for (const ReadingPlan::Sentence& sentence : sentences) {
        const std::string words = spaceJoined(foldedWords(sentence.text));
        if (words.starts_with(quoted)) return sentence.index;
        if (!holding && words.find(quoted) != std::string::npos) holding = sentence.index;
    }
    return holding;
}

}  // namespace nivlet
