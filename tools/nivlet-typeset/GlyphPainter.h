#pragma once

#include <map>
#include <memory>
#include <tuple>

#include "Canvas.h"
#include "typeset/Engine.h"

namespace nivlet::tool {

// Draws placed glyphs with FreeType: each font's file opened once, its axes set as the engine
// set them, every glyph rendered anti-aliased at the canvas's scale (colour glyphs in colour).
class GlyphPainter {
public:
    GlyphPainter();
    ~GlyphPainter();
    GlyphPainter(const GlyphPainter&) = delete;
    GlyphPainter& operator=(const GlyphPainter&) = delete;

    // Draws the glyphs of a line whose column starts at (left, top).
    void draw(Canvas& canvas, const TextLine& line, double left, double top, Colour colour);

private:
    struct Face;
    Face* face(const Font& font, double pixels);

    struct Library;
    std::unique_ptr<Library> library_;
    std::map<std::tuple<const Font*, double>, std::unique_ptr<Face>> faces_;
};

}  // namespace nivlet::tool
