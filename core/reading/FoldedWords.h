#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/utf8.h>

#include "reading/ReadingPlan.h"
#include "reading/TextFolding.h"

namespace nivlet {

// Comparing texts by their words rather than their exact characters. Pure; any thread may call
// them.

// The text folded for case and diacritics and cut into its alphanumeric words (letters, marks
// and numbers), in order: "Naïve café—au lait" gives naive, cafe, au, lait.
std::vector<std::string> foldedWords(std::string_view text);
// The same words, one at a time, for callers that cut many texts or need only their first
// words: `visit` takes each word as a view (valid until it returns) and returns whether to go
// on. A word that folding leaves unchanged is a view into `text`; the others are folded into
// `room`, which keeps its capacity from one call to the next. Returns whether every word was
// visited.
template <class Visit>
bool forEachFoldedWord(std::string_view text, std::string& room, Visit visit);

// The folded words of more than two characters that are not stop words, each stemmed: what a
// section's key ideas are matched by.
std::set<std::string> keyIdeaWords(std::string_view text);

// The fewest words a quote needs to point at a sentence.
inline constexpr std::size_t quoteWordsLeast = 3;

// The words of a quote: its folded words, or, for a quote holding Chinese or Japanese, the words
// the word tokenizer cuts it into.
std::size_t quoteWordCount(std::string_view quote);

// The index of the sentence a quote points at: the first sentence whose folded words begin with
// the quote's, else the first that holds them anywhere (where words of Chinese or Japanese meet,
// they are compared without the space between them). Absent for a quote of fewer than
// `quoteWordsLeast` words and when no sentence matches.
std::optional<std::int64_t> sentenceIndex(std::string_view quote, std::span<const ReadingPlan::Sentence> sentences);

namespace folded_words_detail {

// Calls `visit` with each run of letters, marks and numbers of a text, in order, until it
// returns false.
template <class Visit>
bool forEachRun(std::string_view text, Visit visit) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t runStart = 0;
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
        if (start > runStart && !visit(text.substr(runStart, start - runStart))) return false;
        runStart = i;
    }
    return length <= runStart || visit(text.substr(runStart));
}

}  // namespace folded_words_detail

template <class Visit>
bool forEachFoldedWord(std::string_view text, std::string& room, Visit visit) {
    // Each word is folded on its own: folding neither joins nor splits words, and what stands
    // between them is dropped either way, so a long text with one dash or accented name is not
    // normalised whole. A folded word is cut again, which drops one that folded away (marks alone).
    return folded_words_detail::forEachRun(text, [&](std::string_view word) {
        bool ascii = true, lower = true;
        for (const char c : word) {
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
            lower = lower && !(c >= 'A' && c <= 'Z');
        }
        if (ascii && lower) return visit(word);
        if (ascii) {
            room.assign(word);
            for (char& c : room)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            return visit(std::string_view(room));
        }
        room = foldedText(word);
        return folded_words_detail::forEachRun(room, visit);
    });
}

}  // namespace nivlet
