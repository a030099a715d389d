#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Document.h"
#include "model/Marks.h"
#include "platform/Text.h"

namespace nivlet {

// The view of one document that reading shares: its blocks flattened into word and card
// tokens, the words grouped into sentences with stable ids ("s1", "s2", …). Built whole from
// a document and read only afterwards; a changed document needs a new plan.
struct ReadingPlan {
    // A half-open range of token indices.
    struct TokenSpan {
        std::int64_t lower = 0;
        std::int64_t upper = 0;
        std::int64_t count() const { return upper - lower; }
        bool contains(std::int64_t index) const { return index >= lower && index < upper; }
        bool operator==(const TokenSpan&) const = default;
    };

    struct Token {
        enum class Kind { word, card };

        std::int64_t index = 0;
        std::string text;  // a word as it stands in its block, or a card's label
        Kind kind = Kind::word;
        std::int64_t block = 0;                // index into the document's blocks
        std::optional<std::int64_t> sentence;  // present exactly on words
        Marks marks;                           // the union of the marks under the word's units
        bool startsBlock = false;
        bool endsSentence = false;
        bool endsBlock = false;
        Text::Range range;  // UTF-16 units in the block's text; empty for a card

        bool operator==(const Token&) const = default;
    };

    struct Sentence {
        std::int64_t index = 0;
        std::string id;  // "s" + (index + 1)
        std::int64_t block = 0;
        std::string text;   // the span trimmed of white space and newlines
        TokenSpan tokens;   // its words; never empty
        Text::Range range;  // the untrimmed span, up to the next sentence of the block

        bool operator==(const Sentence&) const = default;
    };

    // Section sizes in words (cards count nothing).
    struct Options {
        std::int64_t target = 600;
        std::int64_t min = 150;
        std::int64_t max = 900;

        Options() = default;
        Options(std::int64_t target, std::int64_t min, std::int64_t max) : target(target), min(min), max(max) {}
        bool operator==(const Options&) const = default;
    };

    Document document;
    std::vector<Token> tokens;
    std::vector<Sentence> sentences;
    // For every block id that has tokens, the indices of its tokens.
    std::map<std::string, TokenSpan, std::less<>> blockTokens;
    Options options;
    bool isPlanned = false;

    // Never fails: a document without words or cards gives a plan with no tokens.
    explicit ReadingPlan(Document document);
    ReadingPlan(Document document, Options options, bool usesSectionPlan = true);

    // The sentence named "sN" with 1 ≤ N ≤ the number of sentences; absent for anything else.
    const Sentence* sentence(std::string_view id) const;
    std::int64_t wordCount() const;
    // The token range of a block, absent when the block has no tokens.
    std::optional<TokenSpan> tokensOf(std::string_view blockID) const;

    // The text spans the document's claims anchor, per block id, ordered by start (claims at
    // the same start keep their order). Row anchors have no span.
    static std::map<std::string, std::vector<Text::Range>, std::less<>> claimRanges(const Document& document);
};

// What a card token shows for a table, code, image or embed block; other blocks' text.
std::string cardLabel(const Block& block);

}  // namespace nivlet
