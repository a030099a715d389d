#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nivlet::LibrarySearch {

// A search term as the reader typed it: a word, or the words between quotation marks.
struct Term {
    std::string text;
    bool isPhrase = false;
    bool operator==(const Term&) const = default;
};

// Control characters become spaces; the result is in Unicode normalisation form C.
std::string normalized(std::string_view text);

// Cuts normalised text into words and quoted phrases, in order. Any of six quotation marks
// opens or closes a phrase; an unclosed phrase at the end still counts as one.
std::vector<Term> terms(std::string_view text);

// What of a typed text a search reads: its first bytes, and in them its first terms.
constexpr std::size_t maxTextBytes = 16 * 1024;
constexpr std::size_t maxTerms = 256;

// The FTS5 MATCH expression for what the reader typed: every term quoted as an FTS5 string
// (so nothing typed acts as query syntax), a word also matching longer words that begin
// with it; absent when nothing is left to search for. Only the first `maxTerms` terms in
// the first `maxTextBytes` bytes count.
std::optional<std::string> matchText(std::string_view text);

}  // namespace nivlet::LibrarySearch
