#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/Json.h"
#include "platform/Record.h"
#include "reading/IndexSpan.h"

namespace nivlet {

struct ReadingPlan;

// The stored anchor of words a reader marked (highlights, margin threads, term uses). It names
// its tokens three ways: by index, by the text they read when it was made (`quote`), and by
// their place in the blocks holding its ends, so that it finds its words again in the plan of an
// edited document, or knows they are gone.
struct WordRange {
    struct Place {
        std::string block;        // the id of the block holding `first`
        std::int64_t word = 0;    // `first`'s position among that block's tokens
        std::string endBlock;     // the id of the block holding `last`
        std::int64_t endWord = 0;

        auto fields() const { return std::tie(block, word, endBlock, endWord); }
        bool operator==(const Place& other) const { return Record::same(*this, other); }
        ordered_json toJson() const;
        static Place fromJson(const ordered_json& value);
    };

    std::int64_t first = 0;
    std::int64_t last = 0;  // inclusive; ranges from stored JSON are not trusted to keep first ≤ last
    std::string quote;
    std::optional<std::int64_t> row;  // one data row (from 0, below the header) of a table card
    std::optional<Place> place;       // absent on anchors stored before places were kept

    WordRange() = default;
    WordRange(std::int64_t first, std::int64_t last, std::string quote, std::optional<std::int64_t> row,
              std::optional<Place> place)
        : first(first), last(last), quote(std::move(quote)), row(row), place(std::move(place)) {}

    // The tokens from `first` to `last` inclusive, as a half-open span; requires first ≤ last.
    IndexSpan tokens() const;
    // Whether the tokens at `first`…`last` still read as the quote.
    bool stands(const ReadingPlan& plan) const;
    // The range re-anchored in a (possibly changed) plan; absent when its words are gone.
    std::optional<WordRange> settled(const ReadingPlan& plan) const;
    // Whether the two share a token; two single-token rows of one table card share only the same row.
    bool overlaps(const WordRange& other) const;

    auto fields() const { return std::tie(first, last, quote, row, place); }
    bool operator==(const WordRange& other) const { return Record::same(*this, other); }

    // JSON: {"first","last","quote"[,"row"][,"place":{"block","word","endBlock","endWord"}]}.
    ordered_json toJson() const;
    static WordRange fromJson(const ordered_json& value);
    std::string encoded() const;
    // Throws DecodingError.
    static WordRange decoded(std::string_view json);
};

}  // namespace nivlet
