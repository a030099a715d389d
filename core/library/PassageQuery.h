#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "library/PassageRecords.h"
#include "platform/GregorianDates.h"

namespace nivlet::PassageSearch {

// What a reader or a model types into a passage search, as a query: the date phrase's period,
// the single words (stop words, repeats and negated contractions dropped) and the quoted
// phrases, with the FTS5 match text of them. Every word and phrase reaches FTS5 as a quoted
// string, so nothing typed is ever query syntax. Absent when the text names neither a word nor
// a date. Only the first `LibrarySearch::maxTextBytes` bytes and `LibrarySearch::maxTerms`
// words or phrases are read. Pure.
std::optional<Query> query(std::string_view text, Date now, const GregorianDates& calendar);

// The query's terms and its phrases' words (split at white space) as separate words, stop words
// and words without a letter or digit left out, searched as any of them, without the date
// interval; absent when no word is left.
std::optional<Query> loosened(const Query& query);

// The form of one typed word that is searched: absent for a stop word and a negated
// contraction ("don't"); a contraction's head ("reader" for "Reader's"); else the word as typed.
std::optional<std::string> keptTerm(std::string_view word);

// A word trimmed of punctuation and symbols at both ends, then lower-cased.
std::string cleaned(std::string_view word);

// Whether a (cleaned) word may match longer words that begin with it: more than two characters,
// or any character outside ASCII.
bool allowsPrefix(std::string_view word);

// `text` as one FTS5 string (double quotes doubled inside), followed by "*" for a prefix.
std::string matchString(std::string_view text, bool prefix);

// The match string of a single query word: a prefix when its cleaned form allows one.
std::string termMatch(std::string_view term);

}  // namespace nivlet::PassageSearch
