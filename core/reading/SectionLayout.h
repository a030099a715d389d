#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "model/Block.h"
#include "platform/Geometry.h"
#include "platform/Record.h"
#include "reading/BoxText.h"
#include "reading/IndexSpan.h"

namespace nivlet {

struct SectionExtent;
struct WordRange;

// One section of a reading plan typeset for one column width: a box per block, the text lines of
// those boxes with every word's rectangle, and where each token was set. Points in the section's
// own space: x from the column's left edge, y downward from the section's top. Lines never
// overlap vertically and come top to bottom; the words of a line come left to right.
struct SectionLayout {
    // The marker before a list item, as set.
    struct Marker {
        std::string text;
        bool ordered = false;
        std::optional<bool> checked;  // a task item's state
        std::int64_t depth = 0;
        Rect frame;
        double baseline = 0;

        auto fields() const { return std::tie(text, ordered, checked, depth, frame, baseline); }
        bool operator==(const Marker& other) const { return Record::same(*this, other); }
    };

    struct Cell {
        std::optional<std::int64_t> row;  // absent in the header row, else the body row from 0
        std::int64_t column = 0;
        Rect frame;
        BoxText text;

        auto fields() const { return std::tie(row, column, frame, text); }
        bool operator==(const Cell& other) const { return Record::same(*this, other); }
    };

    struct Box {
        // What a box shows.
        struct Kind {
            enum class TableForm { grid, definitions };

            struct Prose { auto fields() const { return std::tuple<>(); } };
            struct Heading {
                std::int64_t level = 1;
                auto fields() const { return std::tie(level); }
            };
            struct Item {
                Marker marker;
                auto fields() const { return std::tie(marker); }
            };
            struct Quote { auto fields() const { return std::tuple<>(); } };
            struct Callout {
                std::string label;
                auto fields() const { return std::tie(label); }
            };
            struct Table {
                TableForm form = TableForm::grid;
                auto fields() const { return std::tie(form); }
            };
            struct Code {
                bool command = false;  // the short command form
                auto fields() const { return std::tie(command); }
            };
            struct Image { auto fields() const { return std::tuple<>(); } };
            struct Embed {
                Block::Embed embed = Block::Embed::html;
                auto fields() const { return std::tie(embed); }
            };
            struct Separator { auto fields() const { return std::tuple<>(); } };

            using Value = std::variant<Prose, Heading, Item, Quote, Callout, Table, Code, Image, Embed, Separator>;
            Value value;

            Kind() = default;
            template <class Case>
                requires std::is_constructible_v<Value, Case>
            Kind(Case c) : value(std::move(c)) {}

            template <class Case>
            const Case* as() const { return std::get_if<Case>(&value); }
            bool isItem() const { return std::holds_alternative<Item>(value); }
            bool isHeading() const { return std::holds_alternative<Heading>(value); }

            auto fields() const { return std::tie(value); }
            bool operator==(const Kind& other) const { return Record::same(*this, other); }
        };

        std::int64_t block = 0;  // in the plan's document
        std::string blockID;
        Kind kind;
        Rect frame;
        std::optional<Rect> textFrame;
        std::optional<Rect> media;  // the picture or drawing area
        std::vector<Rect> rows;     // a table's body rows, indexed like `Cell::row`
        IndexSpan tokens;           // empty for a separator
        IndexSpan lines;            // into `SectionLayout::lines`; empty for a card
        std::optional<BoxText> text;
        std::vector<Rect> chips;
        std::vector<Cell> cells;

        auto fields() const {
            return std::tie(block, blockID, kind, frame, textFrame, media, rows, tokens, lines, text, chips, cells);
        }
        bool operator==(const Box& other) const { return Record::same(*this, other); }
    };

    struct Word {
        std::int64_t token = 0;
        std::optional<std::int64_t> sentence;
        Rect rect;

        auto fields() const { return std::tie(token, sentence, rect); }
        bool operator==(const Word& other) const { return Record::same(*this, other); }
    };

    struct Line {
        std::int64_t box = 0;
        Rect rect;
        double baseline = 0;
        std::vector<Word> words;  // left to right

        auto fields() const { return std::tie(box, rect, baseline, words); }
        bool operator==(const Line& other) const { return Record::same(*this, other); }
    };

    // Where a token was set: a word has its line and word; a card (a whole image, table, code
    // block or embed) has only its box.
    struct Place {
        std::int64_t box = 0;
        std::optional<std::int64_t> line;
        std::optional<std::int64_t> word;

        auto fields() const { return std::tie(box, line, word); }
        bool operator==(const Place& other) const { return Record::same(*this, other); }
    };

    // A card hit by a point: its token and the table row under the point.
    struct Hit {
        std::int64_t token = 0;
        std::optional<std::int64_t> row;

        auto fields() const { return std::tie(token, row); }
        bool operator==(const Hit& other) const { return Record::same(*this, other); }
    };

    std::int64_t section = 0;
    IndexSpan tokens;
    double width = 0;
    double height = 0;
    std::vector<Box> boxes;
    std::vector<Line> lines;
    std::vector<std::optional<Place>> places;  // entry i is token `tokens.lower` + i; absent when not set

    // ---- Hit tests and rectangles ----

    const Box* boxOf(std::int64_t block) const;
    const Box* boxContaining(std::int64_t token) const;
    const Line* lineContaining(std::int64_t token) const;
    // A word's rectangle; a card's given table row, else its picture, else its frame.
    std::optional<Rect> rect(std::int64_t token, std::optional<std::int64_t> row = std::nullopt) const;
    // The rectangles covering tokens `first` to `last`: per line the stretch of its words in the
    // range at full line height, a card's picture or frame whole.
    std::vector<Rect> rects(std::int64_t first, std::int64_t last, std::optional<std::int64_t> row) const;
    std::vector<Rect> rects(const WordRange& range) const;
    std::vector<Rect> rectsOfSentence(std::int64_t sentence) const;
    // The token of the word under the point; nothing between words or lines.
    std::optional<std::int64_t> word(Point p) const;
    // The token of the word nearest the point: in the nearest line (the upper one on a tie), the
    // nearest word (the left one on a tie).
    std::optional<std::int64_t> nearestWord(Point p) const;
    std::optional<Hit> card(Point p) const;

    // ---- Scrolling ----

    std::optional<std::int64_t> firstToken() const;
    std::optional<std::int64_t> lastToken() const;
    // The first token set at or below the height.
    std::optional<std::int64_t> tokenAtY(double y) const;
    // The offset that puts the token on the reading line (the very top for the section's first).
    double top(std::int64_t showing, const SectionExtent& extent) const;
    // The top of the line at the height, so a scroll does not cut a line.
    double lineTop(double y) const;
    // The tokens of the lines and cards that overlap the band between the two heights.
    std::optional<IndexSpan> tokensBetween(double top, double bottom) const;
    std::optional<std::int64_t> lineIndexContaining(std::int64_t token) const;
    std::optional<std::int64_t> lineIndexAtOrBelow(double y) const;

    const Place* placeOf(std::int64_t token) const;

    auto fields() const { return std::tie(section, tokens, width, height, boxes, lines, places); }
    bool operator==(const SectionLayout& other) const { return Record::same(*this, other); }
};

}  // namespace nivlet
