#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/Block.h"

namespace nivlet {

// The form a block is shown and paced in: prose, a heading, a list item with its lead-in label,
// a callout, a short command or a code listing, a table of data or of prose, an image, an embed
// or a separator. Lengths are characters as the reader sees them (grapheme clusters) unless
// named as UTF-16 units.
struct BlockShape {
    struct ListItem {
        std::optional<std::string> label;  // the lead-in term before a colon
        std::int64_t labelLength = 0;      // UTF-16 units up to where the text after the label begins
        bool operator==(const ListItem&) const = default;
    };
    struct Callout {
        std::string label;             // "Tip", "Note", "Warning", "Important" or "Caution"
        std::int64_t labelLength = 0;  // UTF-16 units of the opening that matched
        bool operator==(const Callout&) const = default;
    };
    struct Embed {
        Block::Embed embed = Block::Embed::html;
        bool operator==(const Embed&) const = default;
    };
    struct Prose { bool operator==(const Prose&) const = default; };
    struct Heading { bool operator==(const Heading&) const = default; };
    struct Quote { bool operator==(const Quote&) const = default; };
    struct DataTable { bool operator==(const DataTable&) const = default; };
    struct ProseTable { bool operator==(const ProseTable&) const = default; };
    struct Command { bool operator==(const Command&) const = default; };
    struct Code { bool operator==(const Code&) const = default; };
    struct Image { bool operator==(const Image&) const = default; };
    struct Separator { bool operator==(const Separator&) const = default; };

    using Value = std::variant<ListItem, Callout, Embed, Prose, Heading, Quote, DataTable, ProseTable, Command, Code,
                               Image, Separator>;
    using Rows = std::span<const std::vector<std::string>>;

    static constexpr std::int64_t proseCell = 40;     // a longer table cell is prose
    static constexpr std::int64_t proseColumns = 3;   // a prose table's widest row has at most this many cells
    static constexpr std::int64_t commandLines = 2;   // a command has at most this many lines
    static constexpr std::int64_t commandWidth = 48;  // and no longer line
    static constexpr std::int64_t labelWordsMin = 1;  // the words a list item's label may have
    static constexpr std::int64_t labelWordsMax = 5;
    static constexpr std::int64_t labelLengthMax = 32;

    Value value;

    template <class Case>
        requires std::is_constructible_v<Value, Case>
    BlockShape(Case shape) : value(std::move(shape)) {}
    explicit BlockShape(const Block& block);

    template <class Case>
    bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case>
    const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const BlockShape&) const = default;

    // Whether some cell of the rows is longer than `proseCell`.
    static bool hasProseCell(Rows rows);
    // At most `proseColumns` cells in the widest row and a prose cell below the header.
    static bool isProseTable(Rows rows);
    struct ItemLabel {
        std::string label;
        std::int64_t labelLength = 0;
        bool operator==(const ItemLabel&) const = default;
    };
    // The lead-in term of a list item ("Speed: how fast it goes" gives Speed and 7).
    static std::optional<ItemLabel> itemLabel(std::string_view text);
};

// The word an embed is shown by: "Diagram", "Math", "Figure".
std::string_view embedLabel(Block::Embed embed);

}  // namespace nivlet
