#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Geometry.h"

namespace nivlet::tool {

struct Colour {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

// An RGB picture on white, drawn in points at a scale, written out as PNG.
class Canvas {
public:
    // The largest canvas drawn: no side longer than PNG readers accept (libpng's own limit), and
    // no more pixels than a machine bears in memory (three bytes each).
    static constexpr double maxSide = 1'000'000;
    static constexpr double maxPixels = 200'000'000;

    // The size in pixels of a canvas of `width` by `height` points at `scale`.
    static double pixelsWide(double width, double scale);
    static double pixelsHigh(double height, double scale) { return pixelsWide(height, scale); }
    // Whether a canvas of that size in points can be drawn.
    static bool fits(double width, double height, double scale);

    // Throws std::length_error for a canvas that does not fit.
    Canvas(double width, double height, double scale);

    double scale() const { return scale_; }
    void outline(const Rect& rect, Colour colour);
    // Covers the pixel by `coverage` (0 … 255) of the colour.
    void blend(int x, int y, Colour colour, std::uint8_t coverage);
    // Throws std::runtime_error when the file cannot be written.
    void writePNG(const std::string& path) const;

private:
    int width_;
    int height_;
    double scale_;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace nivlet::tool
