#include "Canvas.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace nivlet::tool {

double Canvas::pixelsWide(double width, double scale) { return std::max(1.0, std::ceil(width * scale)); }

bool Canvas::fits(double width, double height, double scale) {
    const double wide = pixelsWide(width, scale);
    const double high = pixelsHigh(height, scale);
    return wide <= maxSide && high <= maxSide && wide * high <= maxPixels;
}

Canvas::Canvas(double width, double height, double scale)
    : width_(fits(width, height, scale) ? static_cast<int>(pixelsWide(width, scale))
                                        : throw std::length_error("the canvas is too large to draw")),
      height_(static_cast<int>(pixelsHigh(height, scale))), scale_(scale),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3, 255) {}

void Canvas::blend(int x, int y, Colour colour, std::uint8_t coverage) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage == 0) return;
    std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 3];
    const std::uint8_t parts[3] = {colour.r, colour.g, colour.b};
    for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>((p[k] * (255 - coverage) + parts[k] * coverage) / 255);
}

void Canvas::outline(const Rect& rect, Colour colour) {
    const Rect r = rect.standardized();
    const int x0 = static_cast<int>(std::floor(r.minX() * scale_));
    const int y0 = static_cast<int>(std::floor(r.minY() * scale_));
    const int x1 = std::max(x0, static_cast<int>(std::ceil(r.maxX() * scale_)) - 1);
    const int y1 = std::max(y0, static_cast<int>(std::ceil(r.maxY() * scale_)) - 1);
    for (int x = x0; x <= x1; ++x) blend(x, y0, colour, 200), blend(x, y1, colour, 200);
    for (int y = y0 + 1; y < y1; ++y) blend(x0, y, colour, 200), blend(x1, y, colour, 200);
}

void Canvas::writePNG(const std::string& path) const {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot encode " + path);
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width_), static_cast<png_uint_32>(height_), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height_; ++y) {
        png_write_row(png, &pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) * 3]);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

}  // namespace nivlet::tool
