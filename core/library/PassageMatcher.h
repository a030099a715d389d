#pragma once

#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "library/PassageRecords.h"
#include "reading/IndexSpan.h"

namespace nivlet::PassageSearch {

// Which of a query's terms and phrases a text holds, comparing Porter stems of case- and
// diacritic-folded words: "bridges", "Bridge" and "bridging" meet, a stem that allows a prefix
// also meets longer stems it begins, and a phrase's words must stand together in order.
// Keeps what it learnt of each word for reuse over the texts of one search: one thread at a time.
class Matcher {
public:
    explicit Matcher(Query query);

    const Query& query() const { return query_; }
    // One flag per term (in order), then one per phrase.
    std::vector<bool> matches(std::string_view text);

private:
    // A folded word met in a text: its stem, and the terms of one word it meets (equal, or a
    // longer stem beginning with a term that allows a prefix).
    struct KnownWord {
        std::string stem;
        std::vector<std::size_t> meets;
    };
    const KnownWord& known(std::string_view word);
    // Looked up by a view of a text's word, without making a string of it.
    struct WordHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view word) const { return std::hash<std::string_view>{}(word); }
    };

    // A term of several words, or a phrase: its stems, each after a space, as looked for in a
    // text's stems (a phrase's also ends in a space, so that its last word is whole).
    struct Adjacent {
        std::size_t entry;  // the flag it sets
        std::string spacedStems;
    };

    Query query_;
    std::vector<std::vector<std::string>> wanted_;  // the stems of each term's words
    std::vector<Adjacent> adjacent_;
    std::unordered_map<std::string, KnownWord, WordHash, std::equal_to<>> known_;
    // Room reused by every text: a folded word, and the text's stems each followed by a space.
    std::string folded_;
    std::string joined_;
};

// The words of a text a shown passage underlines for a query: half-open ranges of whole words
// in UTF-16 units, in text order. Phrases are marked word by word.
std::vector<IndexSpan> marks(const Query& query, std::string_view text);

// The folded words of a text, cut at every character that is not a letter, mark or number,
// and each Han ideograph or kana a word of its own.
std::vector<std::string> words(std::string_view text);

// The stems of 160 common English words, whose weight in a search is lowered.
const std::set<std::string, std::less<>>& commonStems();

}  // namespace nivlet::PassageSearch
