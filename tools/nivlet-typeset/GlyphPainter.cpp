#include "GlyphPainter.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H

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
    ~Face() {
        if (face != nullptr) FT_Done_Face(face);
    }
};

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
        FT_Set_Char_Size(made->face, 0, static_cast<FT_F26Dot6>(std::lround(pixels * 64)), 72, 72);
    }
    return faces_.emplace(key, std::move(made)).first->second.get();
}

void GlyphPainter::draw(Canvas& canvas, const TextLine& line, double left, double top, Colour colour) {
    const double scale = canvas.scale();
    for (const PlacedGlyph& g : line.glyphs) {
        if (g.font == nullptr) continue;
        Face* f = face(*g.font, g.font->size() * scale);
        if (f->face == nullptr || FT_Load_Glyph(f->face, g.glyph, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) continue;
        const FT_Bitmap& bitmap = f->face->glyph->bitmap;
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
