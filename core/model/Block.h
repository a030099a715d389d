#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "model/Boxed.h"
#include "model/ImageAsset.h"
#include "model/Run.h"
#include "model/TableDetail.h"
#include "platform/EnumCoder.h"

namespace nivlet {

// One content unit of a document: a paragraph, heading, list item, quote, code block, table,
// separator, image or embed, with its text as styled runs.
struct Block {
    // The source language of an embed block.
    enum class Embed { mermaid, math, html };

    // What a block is, with the values its kind carries. The case order is fixed (hashing
    // feeds the case's position).
    struct Kind {
        struct Paragraph {
            auto fields() const { return std::tuple<>(); }
        };
        struct Heading {
            std::int64_t level = 1;  // 1 is the top level
            auto fields() const { return std::tie(level); }
        };
        struct ListItem {
            std::int64_t depth = 0;               // 0 is the outermost list
            std::optional<std::int64_t> ordinal;  // the number in an ordered list
            auto fields() const { return std::tie(depth, ordinal); }
        };
        struct Quote {
            auto fields() const { return std::tuple<>(); }
        };
        struct Code {
            std::optional<std::string> language;
            auto fields() const { return std::tie(language); }
        };
        struct Table {
            std::vector<std::vector<std::string>> rows;  // plain cell texts; the first row is the header
            auto fields() const { return std::tie(rows); }
        };
        struct Separator {
            auto fields() const { return std::tuple<>(); }
        };
        struct Image {
            std::string alt;
            auto fields() const { return std::tie(alt); }
        };
        struct EmbedSource {
            Block::Embed embed = Block::Embed::html;  // the case's one unlabelled value
            auto fields() const { return std::tie(embed); }
        };

        using Value = std::variant<Paragraph, Heading, ListItem, Quote, Code, Table, Separator, Image, EmbedSource>;
        Value value;

        Kind() = default;
        template <class Case>
            requires std::is_constructible_v<Value, Case>
        Kind(Case c) : value(std::move(c)) {}

        static Kind paragraph() { return Paragraph{}; }
        static Kind heading(std::int64_t level) { return Heading{level}; }
        static Kind listItem(std::int64_t depth, std::optional<std::int64_t> ordinal = std::nullopt) {
            return ListItem{depth, ordinal};
        }
        static Kind quote() { return Quote{}; }
        static Kind code(std::optional<std::string> language = std::nullopt) { return Code{std::move(language)}; }
        static Kind table(std::vector<std::vector<std::string>> rows) { return Table{std::move(rows)}; }
        static Kind separator() { return Separator{}; }
        static Kind image(std::string alt) { return Image{std::move(alt)}; }
        static Kind embed(Block::Embed embed) { return EmbedSource{embed}; }

        template <class Case>
        bool is() const { return std::holds_alternative<Case>(value); }
        template <class Case>
        const Case* as() const { return std::get_if<Case>(&value); }
        template <class Case>
        Case* as() { return std::get_if<Case>(&value); }
        // The case's position in declared order.
        std::size_t index() const { return value.index(); }
        // The case name, also its JSON key.
        std::string_view name() const;

        auto fields() const { return std::tie(value); }
        bool operator==(const Kind& other) const { return Record::same(*this, other); }

        ordered_json toJson() const;
        static Kind fromJson(const ordered_json& value);
    };

    std::string id;                    // "b" followed by a positive number, unique in its document
    Kind kind;
    std::vector<Run> runs;
    std::optional<bool> checked;  // a task-list item's checkbox
    // Boxed: most blocks have neither, and a document may hold millions of blocks.
    Boxed<TableDetail> table;  // a table's styled cells and alignments
    Boxed<ImageAsset> asset;   // an image's reference and library copy

    Block() = default;
    Block(std::string id, Kind kind, std::vector<Run> runs = {}, std::optional<bool> checked = std::nullopt,
          std::optional<TableDetail> table = std::nullopt, std::optional<ImageAsset> asset = std::nullopt)
        : id(std::move(id)), kind(std::move(kind)), runs(std::move(runs)), checked(checked), table(std::move(table)),
          asset(std::move(asset)) {}

    // The runs' texts joined, no separator.
    std::string text() const;
    bool isHeading() const { return kind.is<Kind::Heading>(); }
    // Blocks read word by word: paragraph, heading, list item, quote.
    bool isReadable() const;
    // The word ranges of the text, in UTF-16 units (model/WordRanges.h).
    std::vector<Text::Range> wordRanges() const;

    auto fields() const { return std::tie(id, kind, runs, checked, table, asset); }
    bool operator==(const Block& other) const { return Record::same(*this, other); }

    ordered_json toJson() const;
    static Block fromJson(const ordered_json& value);
};

template <>
struct EnumNames<Block::Embed> {
    static constexpr std::array<std::string_view, 3> names{"mermaid", "math", "html"};
};

}  // namespace nivlet
