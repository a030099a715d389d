/*
 * Places the scroll thumb by settling its length first, because the position then spreads the
 * remaining track over the scroll range.
 */
#include "reading/ScrollThumb.h"

#include <algorithm>
#include <cmath>

namespace nivlet {

std::optional<ScrollThumb> ScrollThumb::make(double offset, double content, double container) {
    const double track = container - 2 * inset;
    if (container <= 0 || content <= container + 0.5 || track <= squashed) return std::nullopt;
    const double range = content - container;
    double length = std::min(std::max(container * track / content, shortest), track);

    std::optional<double> overshoot;
    if (offset < 0) overshoot = -offset;
    else if (offset - range >= 0) overshoot = offset - range;
    // From a length of 40, an overshoot of 10 leaves 30 and one of 50 leaves 8.
    if (overshoot) length = std::max(length - *overshoot, std::min(squashed, length));

    double fraction = offset / range;
    if (std::isnan(fraction) || fraction < 0) fraction = 0;
    if (fraction > 1) fraction = 1;
    return ScrollThumb{(track - length) * fraction + inset, length};
}

}  // namespace nivlet
