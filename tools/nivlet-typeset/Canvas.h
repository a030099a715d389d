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
