#include "reader/FoldedWords.h"

#include <unicode/utf8.h>

#include "platform/Text.h"
#include "reader/PorterStemmer.h"
#include "reader/StopWords.h"
#include "reader/TextFolding.h"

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
    return !Text::isAscii(word) && Text::graphemeCount(word) <= 2;
}

// Calls `visit` with each run of letters, marks and numbers of a text, in order.
template <class Visit>
void forEachWord(std::string_view text, Visit visit) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t wordStart = 0;
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = bytes[i];
        if (c < 0x80) {
            // ASCII, most of most texts: its letters and digits are its only alphanumerics.
            ++i;
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) continue;
        } else {
            U8_NEXT(bytes, i, length, c);
            // A byte that is not valid UTF-8 (c negative) ends a word, as its replacement would.
            if (c >= 0 && isAlphanumeric(c)) continue;
        }
        if (start > wordStart) visit(text.substr(wordStart, start - wordStart));
        wordStart = i;
    }
    if (length > wordStart) visit(text.substr(wordStart));
}

}  // namespace

void foldedWords(std::string_view text, std::string& folded, std::vector<std::string_view>& words) {
    // Only the words are folded, each on its own, joined by spaces: folding neither joins nor
    // splits words, and what stands between them is dropped either way, so a long text with one
    // dash or accented name is not normalised whole. The joined words are cut again, which
    // drops a word that folded away (marks alone).
    folded.clear();
    forEachWord(text, [&](std::string_view word) {
        if (!folded.empty()) folded += ' ';
        if (Text::isAscii(word)) {
            for (const char c : word) folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        } else {
            folded += foldedText(word);
        }
    });
    words.clear();
    forEachWord(folded, [&](std::string_view word) { words.push_back(word); });
}

std::vector<std::string> foldedWords(std::string_view text) {
    std::string folded;
    std::vector<std::string_view> views;
    foldedWords(text, folded, views);
    return {views.begin(), views.end()};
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
