#pragma once

// Plane geometry in points (doubles): x grows to the right, y downward. A rectangle is an
// origin and a size; a negative width or height is allowed and read by its edges, as the
// rectangle that `standardized` gives.

#include <algorithm>
#include <cmath>
#include <tuple>

#include "platform/Text.h"

namespace nivlet {

struct Point {
    double x = 0;
    double y = 0;

    auto fields() const { return std::tie(x, y); }
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;

    auto fields() const { return std::tie(width, height); }
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    Rect() = default;
    Rect(double x, double y, double width, double height) : x(x), y(y), width(width), height(height) {}
    // The rectangle from (minX, minY) to (maxX, maxY).
    static Rect edges(double minX, double minY, double maxX, double maxY) {
        return Rect(minX, minY, maxX - minX, maxY - minY);
    }

    double minX() const { return std::min(x, x + width); }
    double maxX() const { return std::max(x, x + width); }
    double minY() const { return std::min(y, y + height); }
    double maxY() const { return std::max(y, y + height); }
    double midX() const { return (minX() + maxX()) / 2; }
    double midY() const { return (minY() + maxY()) / 2; }

    // The same rectangle with a width and height that are not negative.
    Rect standardized() const { return edges(minX(), minY(), maxX(), maxY()); }
    // Half-open on every side: a point on the right or bottom edge lies outside.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    // The smallest rectangle holding both.
    Rect united(const Rect& other) const {
        return edges(std::min(minX(), other.minX()), std::min(minY(), other.minY()),
                     std::max(maxX(), other.maxX()), std::max(maxY(), other.maxY()));
    }

    // Rectangles are equal when they cover the same area: compared and hashed standardized.
    auto fields() const {
        const Rect s = standardized();
        return std::make_tuple(s.x, s.y, s.width, s.height);
    }
    bool operator==(const Rect& other) const { return fields() == other.fields(); }
};

// The whole number nearest to `value`, halves away from zero (22.5 gives 23, −22.5 gives −23).
inline double roundedHalfAway(double value) { return std::round(value); }

// The smallest UTF-16 range holding both.
inline Text::Range united(Text::Range a, Text::Range b) {
    const std::int32_t location = std::min(a.location, b.location);
    return Text::Range{location, std::max(a.end(), b.end()) - location};
}

}  // namespace nivlet
