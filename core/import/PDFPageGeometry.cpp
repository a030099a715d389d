/*
 * Converts between PDF space, where y grows upward, and page space, where y grows downward from
 * the top left of the page as rotated. The other conversions depend on the box, rotation and size
 * that geometry derives, and pagePoint and pdfPoint undo each other only when given the same
 * geometry. TextProbe limits how many text lookups are made.
 */
#include "import/PDFPageReader.h"

namespace nivlet::PDFPageReader {

PageGeometry geometry(const PdfDocument& document, int index) {
    PdfBox b = document.cropBox(index);
    PageGeometry g;
    g.box = {b.xMin, b.yMin, b.xMax - b.xMin, b.yMax - b.yMin};
    g.rotation = document.rotation(index) % 360;
    // The remainder keeps the sign, so -90 becomes 270 here and matches a case below.
    if (g.rotation < 0) g.rotation += 360;
    g.size = g.rotation % 180 != 0 ? PDFSize{g.box.height, g.box.width} : PDFSize{g.box.width, g.box.height};
    return g;
}

PDFPoint pagePoint(PDFPoint p, const PageGeometry& g) {
    double dx = p.x - g.box.minX(), dy = p.y - g.box.minY();
    double x = dx, b = dy;
    // On a 600 by 800 box at the origin turned by 90, (100, 200) gives x 200 and b 500, hence
    // (200, 100).
    switch (g.rotation) {
        case 90: x = dy, b = g.box.width - dx; break;
        case 180: x = g.box.width - dx, b = g.box.height - dy; break;
        case 270: x = g.box.height - dy, b = dx; break;
        default: break;
    }
    return {x, g.size.height - b};
}

PDFRect pageRect(const PDFRect& r, const PageGeometry& g) {
    return PDFRect::spanning(pagePoint({r.minX(), r.minY()}, g), pagePoint({r.maxX(), r.maxY()}, g));
}

PDFPoint pdfPoint(PDFPoint p, const PageGeometry& g) {
    double b = g.size.height - p.y;
    double dx = p.x, dy = b;
    switch (g.rotation) {
        case 90: dx = g.box.width - b, dy = p.x; break;
        case 180: dx = g.box.width - p.x, dy = g.box.height - b; break;
        case 270: dx = b, dy = g.box.height - p.x; break;
        default: break;
    }
    return {g.box.minX() + dx, g.box.minY() + dy};
}

// Each lookup spends one from left_, whatever it finds; nullopt means no lookup was made.
std::optional<std::string> TextProbe::textIn(const PDFRect& rect) {
    if (!page_ || left_ == 0) return std::nullopt;
    --left_;
    return page_->textIn({rect.minX(), rect.minY(), rect.maxX(), rect.maxY()});
}

}  // namespace nivlet::PDFPageReader
