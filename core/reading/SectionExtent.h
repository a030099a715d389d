#pragma once

#include <optional>
#include <tuple>

namespace nivlet {

// How far the viewport may scroll over one typeset section (a little above its top, past its
// end), where the reading line sits, and when the view follows the words being read. Offsets are
// the section y shown at the viewport's top.
struct SectionExtent {
    static constexpr double readingLine = 0.35;  // of the viewport's height, from its top
    static constexpr double followTop = 70;      // follow when the words come closer to the top
    static constexpr double followEnd = 40;      // or to the bottom than this
    static constexpr double followLeast = 24;    // no follow scroll shorter than this

    double height = 0;    // the section's
    double viewport = 0;  // the visible height
    double lead = 0;      // room above the section's top
    double tail = 0;      // room past its end

    double least() const { return -lead; }
    // Never above `least`: a short section cannot scroll at all.
    double most() const;
    double clamped(double offset) const;
    bool atTop(double offset) const { return offset <= least() + 0.5; }
    bool atEnd(double offset) const { return offset >= most() - 0.5; }
    // The section y of the reading line at an offset.
    double line(double offset) const { return offset + readingLine * viewport; }
    // Where to scroll so the words from `top` to `bottom` sit on the reading line, when they came
    // too near an edge of the viewport and the scroll would be long enough to make; else nothing.
    std::optional<double> following(double top, double bottom, double from) const;

    auto fields() const { return std::tie(height, viewport, lead, tail); }
    bool operator==(const SectionExtent&) const = default;
};

}  // namespace nivlet
