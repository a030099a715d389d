#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reader/ReadingPlan.h"

namespace nivlet {

// Comparing texts by their words rather than their exact characters. Pure; any thread may call
// them.

// The text folded for case and diacritics and cut into its alphanumeric words (letters, marks
// and numbers), in order: "Naïve café—au lait" gives naive, cafe, au, lait.
std::vector<std::string> foldedWords(std::string_view text);
// The same words as views into `folded`, which is given the folded text; `words` is cleared
// first. For callers that cut many texts: no string is made for each word, and both buffers
// keep their room from one text to the next.
void foldedWords(std::string_view text, std::string& folded, std::vector<std::string_view>& words);

// The folded words of more than two characters that are not stop words, each stemmed: what a
// section's key ideas are matched by.
std::set<std::string> keyIdeaWords(std::string_view text);

// The fewest folded words a quote needs to point at a sentence.
inline constexpr std::size_t quoteWordsLeast = 3;

// The index of the sentence a quote points at: the first sentence whose folded words begin with
// the quote's, else the first that holds them anywhere. Absent for a quote of fewer than
// `quoteWordsLeast` words and when no sentence matches.
std::optional<std::int64_t> sentenceIndex(std::string_view quote, std::span<const ReadingPlan::Sentence> sentences);

}  // namespace nivlet
