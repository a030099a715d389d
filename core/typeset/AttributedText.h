#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Text.h"
#include "reading/BoxText.h"

namespace nivlet {

class Font;

// How a stretch of text is set: its font (kept alive by the text, so a styled text outlives the
// engine that made it), the extra advance after each of its characters (kern),
// how far its glyphs are raised above the baseline, and the lines drawn through or under it.
struct TextStyle {
    std::shared_ptr<const Font> font;
    double kern = 0;
    double baselineOffset = 0;
    bool strike = false;
    bool underline = false;

    bool operator==(const TextStyle&) const = default;
};

// How a paragraph's lines are set: aligned, and every line exactly `lineHeight` tall when one is
// given (else as tall as its fonts ask, rounded up).
struct ParagraphStyle {
    BoxText::Alignment alignment = BoxText::Alignment::leading;
    std::optional<double> lineHeight;

    bool operator==(const ParagraphStyle&) const = default;
};

// Text as the engine sets it: UTF-16 units with runs of equal style, and paragraph styles over
// ranges of it. A paragraph ends after a line feed; U+2028 breaks a line inside a paragraph.
class AttributedText {
public:
    static constexpr char16_t paragraphEnd = u'\n';
    static constexpr char16_t lineSeparator = u'\u2028';

    struct Run {
        std::int32_t start = 0;  // the run lasts until the next run's start
        TextStyle style;
    };
    struct Paragraph {
        Text::Range range;
        ParagraphStyle style;
    };

    const std::u16string& text() const { return text_; }
    std::int32_t length() const { return static_cast<std::int32_t>(text_.size()); }
    const std::vector<Run>& runs() const { return runs_; }
    const std::vector<Paragraph>& paragraphs() const { return paragraphs_; }

    void append(std::u16string_view text, const TextStyle& style);
    // Gives the range its paragraph style (ranges are given in order and do not overlap).
    void setParagraph(Text::Range range, ParagraphStyle style);
    const TextStyle& styleAt(std::int32_t index) const;
    // Adds `amount` to the kern of each unit listed (in ascending order; a unit listed twice
    // takes it twice), leaving the rest of each run as it was.
    void addKern(const std::vector<std::int32_t>& units, double amount);
    // The paragraph style of a unit; the default style outside every given range.
    ParagraphStyle paragraphAt(std::int32_t index) const;
    // The units of the range with their styles, in one paragraph of the style at its start.
    AttributedText slice(Text::Range range) const;

private:
    std::size_t runIndex(std::int32_t index) const;

    std::u16string text_;
    std::vector<Run> runs_;
    std::vector<Paragraph> paragraphs_;
};

}  // namespace nivlet
