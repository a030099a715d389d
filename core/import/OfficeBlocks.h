#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "model/Block.h"

namespace nivlet {

// The last stage of an office document's import: items already sorted into block kinds
// become blocks. Documents formatted by hand rather than with styles get their headings from
// font sizes (short plain paragraphs clearly larger than the body text, ranked by size), and
// their lists from bullets and numbers typed at the start of a paragraph.
struct OfficeBlocks {
    struct Item {
        Block::Kind kind;
        std::vector<Run> runs;
        std::optional<double> size;  // dominant font size of an ordinary paragraph, points
        bool plain = false;          // an ordinary paragraph in only normal or body-text styles
    };

    // A paragraph is large enough to be a heading at this many times the body size.
    static constexpr double headingFactor = 1.15;
    // Headings found by size have at most this many words…
    static constexpr std::size_t headingWordLimit = 20;
    // …and levels up to this one.
    static constexpr std::int64_t headingLevelCap = 6;

    std::vector<Item> items;

    // The finished blocks of the items.
    std::vector<Block> blocks() const;

    // The list item a paragraph's runs spell with a typed bullet ("•", "◦" + space, "-" + tab)
    // or number ("12) ", "3." + tab): its kind and the runs without the marker; nothing when
    // there is no marker or nothing but the marker.
    static std::optional<std::pair<Block::Kind, std::vector<Run>>> listMarker(const std::vector<Run>& runs);
};

}  // namespace nivlet
