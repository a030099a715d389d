#include "GlyphPainter.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace nivlet::tool {

struct GlyphPainter::Library {
    FT_Library library = nullptr;
    Library() {
        if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("FreeType does not start");
    }
    ~Library() { FT_Done_FreeType(library); }
};

struct GlyphPainter::Face {
    FT_Face face = nullptr;
    // A colour bitmap font comes in fixed sizes: its glyphs are drawn from the nearest strike at or
    // above the size asked for, scaled by this much.
    double bitmapScale = 1;
    ~Face() {
        if (face != nullptr) FT_Done_Face(face);
    }
};

namespace {

// Selects the smallest strike of at least `pixels` (else the largest) and returns its size in pixels.
double selectStrike(FT_Face face, double pixels) {
    int chosen = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i) {
        const double size = face->available_sizes[i].y_ppem / 64.0;
        const double best = face->available_sizes[chosen].y_ppem / 64.0;
        if (best < pixels ? size > best : size >= pixels && size < best) chosen = i;
    }
    FT_Select_Size(face, chosen);
    return face->available_sizes[chosen].y_ppem / 64.0;
}

// Draws a premultiplied BGRA bitmap scaled by `scale` with its top left at (x0, y0): each canvas
// pixel takes the mean of the bitmap pixels under it (at least the one nearest).
void drawColourBitmap(Canvas& canvas, const FT_Bitmap& bitmap, double scale, int x0, int y0) {
    const int width = std::max(1, static_cast<int>(std::lround(bitmap.width * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(bitmap.rows * scale)));
    const auto span = [scale](int at, unsigned size) {
        const unsigned first = std::min(size - 1, static_cast<unsigned>(at / scale));
        return std::make_pair(first, std::clamp(static_cast<unsigned>((at + 1) / scale), first + 1, size));
    };
    for (int y = 0; y < height; ++y) {
        const auto [top, bottom] = span(y, bitmap.rows);
        for (int x = 0; x < width; ++x) {
            const auto [left, right] = span(x, bitmap.width);
            unsigned sum[4] = {0, 0, 0, 0};
            for (unsigned row = top; row < bottom; ++row) {
                const std::uint8_t* p = bitmap.buffer + row * static_cast<unsigned>(bitmap.pitch) + left * 4;
                for (unsigned column = left; column < right; ++column, p += 4)
                    for (int k = 0; k < 4; ++k) sum[k] += p[k];
            }
            if (sum[3] == 0) continue;
            const auto part = [&](unsigned premultiplied) {
                return static_cast<std::uint8_t>(std::min(255u, premultiplied * 255 / sum[3]));
            };
            const unsigned count = (bottom - top) * (right - left);
            canvas.blend(x0 + x, y0 + y, Colour{part(sum[2]), part(sum[1]), part(sum[0])},
                         static_cast<std::uint8_t>(sum[3] / count));
        }
    }
}

}  // namespace

GlyphPainter::GlyphPainter() : library_(std::make_unique<Library>()) {}
GlyphPainter::~GlyphPainter() = default;

GlyphPainter::Face* GlyphPainter::face(const Font& font, double pixels) {
    auto key = std::make_tuple(&font, pixels);
    if (auto found = faces_.find(key); found != faces_.end()) return found->second.get();
    auto made = std::make_unique<Face>();
    if (FT_New_Face(library_->library, font.face().path().c_str(), static_cast<FT_Long>(font.face().index()), &made->face) != 0) {
        made->face = nullptr;
    } else {
        FT_MM_Var* axes = nullptr;
        if (!font.variations().empty() && FT_Get_MM_Var(made->face, &axes) == 0) {
            std::vector<FT_Fixed> coordinates(axes->num_axis);
            for (FT_UInt i = 0; i < axes->num_axis; ++i) {
                coordinates[i] = axes->axis[i].def;
                for (const Font::Variation& v : font.variations()) {
                    if (v.tag == axes->axis[i].tag) coordinates[i] = static_cast<FT_Fixed>(std::lround(v.value * 65536.0));
                }
            }
            FT_Set_Var_Design_Coordinates(made->face, axes->num_axis, coordinates.data());
            FT_Done_MM_Var(library_->library, axes);
        }
        if (FT_HAS_COLOR(made->face) && made->face->num_fixed_sizes > 0) {
            made->bitmapScale = pixels / selectStrike(made->face, pixels);
        } else {
            FT_Set_Char_Size(made->face, 0, static_cast<FT_F26Dot6>(std::lround(pixels * 64)), 72, 72);
        }
    }
    return faces_.emplace(key, std::move(made)).first->second.get();
}

void GlyphPainter::draw(Canvas& canvas, const TextLine& line, double left, double top, Colour colour) {
    const double scale = canvas.scale();
    for (const PlacedGlyph& g : line.glyphs) {
        if (g.font == nullptr) continue;
        Face* f = face(*g.font, g.font->size() * scale);
        if (f->face == nullptr || FT_Load_Glyph(f->face, g.glyph, FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_COLOR) != 0)
            continue;
        const FT_Bitmap& bitmap = f->face->glyph->bitmap;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_BGRA) {
            drawColourBitmap(canvas, bitmap, f->bitmapScale,
                             static_cast<int>(std::lround((left + g.x) * scale + f->face->glyph->bitmap_left * f->bitmapScale)),
                             static_cast<int>(std::lround((top + g.y) * scale - f->face->glyph->bitmap_top * f->bitmapScale)));
            continue;
        }
        const int x0 = static_cast<int>(std::lround((left + g.x) * scale)) + f->face->glyph->bitmap_left;
        const int y0 = static_cast<int>(std::lround((top + g.y) * scale)) - f->face->glyph->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const std::uint8_t coverage = bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + column];
                canvas.blend(x0 + static_cast<int>(column), y0 + static_cast<int>(row), colour, coverage);
            }
        }
    }
}

}  // namespace nivlet::tool
