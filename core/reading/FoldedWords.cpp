#include "reading/FoldedWords.h"

#include "model/WordRanges.h"
#include "platform/HanOrKana.h"
#include "platform/Text.h"
#include "reading/PorterStemmer.h"
#include "reading/StopWords.h"
#include "reading/TextFolding.h"

namespace nivlet {
namespace {

bool startsWithHanOrKana(std::string_view word) { return Text::isHanOrKana(Text::firstScalar(word)); }

bool endsWithHanOrKana(std::string_view word) {
    std::size_t start = word.size();
    while (start > 0 && (static_cast<unsigned char>(word[start - 1]) & 0xC0) == 0x80) --start;
    return start > 0 && startsWithHanOrKana(word.substr(start - 1));
}

// The words joined with one space, but none where two words meet in Han or kana: Chinese and
// Japanese are written without spaces, so a quote of them meets its sentence however either
// was cut into words.
std::string spaceJoined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words) {
        if (!out.empty() && !(endsWithHanOrKana(out) && startsWithHanOrKana(word))) out += ' ';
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

std::size_t quoteWordCount(std::string_view quote) {
    // Chinese and Japanese hold as many words as the word tokenizer finds in the whole quote: its
    // dictionary cuts a run by what stands around it, so pieces counted apart can differ.
    if (Text::holdsHanOrKana(quote)) return wordRanges(quote, {}).size();
    return foldedWords(quote).size();
}

std::optional<std::int64_t> sentenceIndex(std::string_view quote, std::span<const ReadingPlan::Sentence> sentences) {
    if (quoteWordCount(quote) < quoteWordsLeast) return std::nullopt;
    const std::string quoted = spaceJoined(foldedWords(quote));
    std::optional<std::int64_t> holding;
    for (const ReadingPlan::Sentence& sentence : sentences) {
        const std::string words = spaceJoined(foldedWords(sentence.text));
        if (words.starts_with(quoted)) return sentence.index;
        if (!holding && words.find(quoted) != std::string::npos) holding = sentence.index;
    }
    return holding;
}

}  // namespace nivlet
