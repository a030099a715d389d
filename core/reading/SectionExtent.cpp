/*
 * Limits scroll offsets to a section's range and decides when the view follows the words being
 * read.
 */
#include "reading/SectionExtent.h"

#include <algorithm>
#include <cmath>

namespace nivlet {

double SectionExtent::most() const { return std::max(height + tail - viewport, least()); }

double SectionExtent::clamped(double offset) const { return std::min(most(), std::max(least(), offset)); }

std::optional<double> SectionExtent::following(double top, double bottom, double from) const {
    if (!(top - from < followTop || bottom - from > viewport - followEnd)) return std::nullopt;
    const double target = clamped(top - readingLine * viewport);
    // Measured after clamping, so a view already at its limit stays put.
    if (std::abs(target - from) > followLeast) return target;
    return std::nullopt;
}

}  // namespace nivlet
