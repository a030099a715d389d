#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "model/Marks.h"
#include "platform/Geometry.h"
#include "platform/Text.h"
#include "reading/BoxText.h"
#include "reading/LayoutStyle.h"
#include "typeset/AttributedText.h"
#include "typeset/FontBook.h"

namespace nivlet {

// One glyph as set on a line, for drawing: its font, glyph id and pen position (the baseline
// point, a raised mark already lifted).
struct PlacedGlyph {
    const Font* font = nullptr;
    std::uint32_t glyph = 0;
    double x = 0;
    double y = 0;
};

// One laid-out line: its bounds in the column (x where its first glyph starts, y its top, the
// width of its ink without hanging white space, its full line height), the baseline's y, the
// UTF-16 units it holds (never empty) and the caret x before each of them.
struct TextLine {
    Rect rect;
    double baseline = 0;
    Text::Range range;
    std::vector<double> carets;  // range.length + 1 entries: before each unit, then after the last
    std::vector<PlacedGlyph> glyphs;

    // The caret x before the unit at `at`, clamped to the line: its start before the range, the
    // end of its last unit after it.
    double x(std::int64_t at) const;
};

// The text engine of one typesetting call: turns box texts into attributed text with the style's
// faces, and sets attributed text into lines of a column. Owned by one call and one thread.
class Engine {
public:
    struct Lines {
        std::vector<TextLine> lines;
        double height = 0;
    };

    explicit Engine(LayoutStyle style, const FontCatalog& catalog = FontCatalog::shared());
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const LayoutStyle& style() const { return style_; }
    FontBook& fonts() { return fonts_; }

    AttributedText attributedString(const BoxText& text);
    // The lines of the text in a column of the width (infinite: every paragraph on one line per
    // forced break) and the bottom of the last line.
    Lines lines(const AttributedText& text, double width);
    // The width the units take when nothing wraps them: the widest of their lines.
    double width(const AttributedText& text, Text::Range range);
    double width(const AttributedText& text);

    const LayoutFace& face(BoxText::Role role, Marks marks) const;
    double lineHeight(BoxText::Role role);

    static constexpr double unlimited = std::numeric_limits<double>::infinity();

private:
    struct Setter;

    LayoutStyle style_;
    FontBook fonts_;
    std::unique_ptr<Setter> setter_;
};

}  // namespace nivlet
