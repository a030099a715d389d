#pragma once

#include <optional>
#include <tuple>

namespace nivlet {

// The reader's scroll indicator: where its top sits below the container's top and how long it
// is. It shrinks while the view is scrolled past either end.
struct ScrollThumb {
    static constexpr double thickness = 4;  // the drawn width
    static constexpr double inset = 3;      // kept free at both ends of the track
    static constexpr double shortest = 28;  // the natural length never goes below this
    static constexpr double squashed = 8;   // nor does a length shrunk past an end

    double position = 0;
    double length = 0;

    // Nothing when the container is empty, the content fits it (within half a point) or the track
    // is too short to draw on.
    static std::optional<ScrollThumb> make(double offset, double content, double container);

    auto fields() const { return std::tie(position, length); }
    bool operator==(const ScrollThumb&) const = default;
};

}  // namespace nivlet
