#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/Block.h"
#include "model/Marks.h"

namespace nivlet {

// One step of the paced reader through a block that is not running text (a command, a prose
// table, a diagram, a maths block, a figure, an image): what it shows, the label pinned above it
// so the reader knows where they are, how it is shown and for how long.
struct InlineFrame {
    enum class Style { frame, whole, label };

    // The least time of a table step that ends a sentence, and of a command line.
    static constexpr double sentenceEndFloor = 0.4;

    std::vector<std::string> words;  // a frame's words, one whole line or one label
    std::int64_t head = 0;           // 0 for a line or a label
    std::vector<Marks> marks;        // parallel to `words`; empty for a line or a label
    std::string pin;                 // empty when nothing is pinned
    Style style = Style::frame;
    double seconds = 0;

    bool operator==(const InlineFrame&) const = default;

    // The block's steps in reading order; none for a block read as running text or not stepped.
    static std::vector<InlineFrame> steps(const Block& block, std::int64_t wpm);
};

}  // namespace nivlet
