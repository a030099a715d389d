#include "import/PDFPageReader.h"

#include <algorithm>
#include <cmath>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace nivlet::PDFPageReader {

namespace {

// Images under text of a page: only a big one removes the text lying inside it, and one that
// covers most of the page is a background or a scan, whose text is the page's text.
constexpr double bigImageShare = 0.03;
constexpr double backgroundShare = 0.5;
constexpr double figureTextShare = 0.7;

int letterCount(const std::u16string& text) {
    int count = 0;
    for (std::int32_t i = 0; i < std::int32_t(text.size());) {
        UChar32 c;
        U16_NEXT(text.data(), i, std::int32_t(text.size()), c);
        if (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) ++count;
    }
    return count;
}

bool finite(PDFPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool finite(const PDFRect& r) { return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height); }

double pageShare(const PDFRect& image, PDFSize size) {
    PDFRect clipped = image.intersection({0, 0, size.width, size.height});
    return clipped.isNull() ? 0 : clipped.area() / std::max(1.0, size.width * size.height);
}

// A stretch of a text-layer line: its UTF-16 range in the page's text and its frame.
struct LinePart {
    std::int32_t start = 0;
    std::int32_t length = 0;
    PDFRect frame;
};

PDFRect rectOf(const PdfBox& b) { return {b.xMin, b.yMin, b.xMax - b.xMin, b.yMax - b.yMin}; }

// A text-layer line may join lines of two columns that stand close (LaTeX's two-column classes
// set a gutter of one em), even at two baselines: the line is cut where two of its words stand
// further apart than a stretched word space. Nothing else changes by the cut, as segments join
// again the pieces of a row closer than one and a half sizes, except across a gutter.
std::vector<LinePart> partsOf(const PdfTextPage::Line& line) {
    std::vector<LinePart> parts;
    const auto& words = line.words;
    std::size_t first = 0;
    PDFRect frame = words.empty() ? rectOf(line.bounds) : rectOf(words.front().bounds);
    for (std::size_t k = 0; k + 1 < words.size(); ++k) {
        const PdfTextPage::Word &a = words[k], &b = words[k + 1];
        const double size = std::max(a.size, b.size), gap = b.bounds.xMin - a.bounds.xMax;
        if (size > 0 && gap >= 0.7 * size && gap < 1.5 * size) {
            parts.push_back({words[first].start, a.start + a.length - words[first].start, frame});
            first = k + 1;
            frame = rectOf(b.bounds);
        } else {
            frame = frame.unionWith(rectOf(b.bounds));
        }
    }
    if (parts.empty()) return {{line.start, line.length, rectOf(line.bounds)}};
    const PdfTextPage::Word& last = words.back();
    parts.push_back({words[first].start, last.start + last.length - words[first].start, frame});
    return parts;
}

AttributedLine attributedLine(const PdfTextPage& page, std::int32_t start, std::int32_t length) {
    AttributedLine out;
    out.text = page.text().substr(std::size_t(start), std::size_t(length));
    const auto& spans = page.fontSpans();
    auto it = std::lower_bound(spans.begin(), spans.end(), start,
                               [](const PdfTextPage::FontSpan& s, std::int32_t at) { return s.start + s.length <= at; });
    std::int32_t end = start + length;
    for (; it != spans.end() && it->start < end; ++it) {
        std::int32_t from = std::max(it->start, start), to = std::min(it->start + it->length, end);
        out.spans.push_back({from - start, to - from, AttributedLine::Font{page.fontNames()[std::size_t(it->font)], it->pointSize}});
    }
    return out;
}

PlacedShows placedShows(const PDFContentScanner& scanner, const PageGeometry& g) {
    std::vector<PlacedShow> placed;
    placed.reserve(scanner.shows.size());
    for (const PDFContentScanner::Show& s : scanner.shows) {
        PlacedShow p{pagePoint(s.start, g), pagePoint(s.end, g), s.size, &scanner.fonts[std::size_t(s.font)], s.text, s.count, s.invisible};
        if (finite(p.start) && finite(p.end) && std::isfinite(p.size)) placed.push_back(std::move(p));
    }
    return PlacedShows(std::move(placed));
}

}  // namespace

PDFPageContent read(PdfDocument& document, int index) {
    PDFPageContent content;
    content.index = index;
    PageGeometry g = geometry(document, index);
    content.size = g.size;

    std::unique_ptr<PdfTextPage> textPage = document.textPage(index);
    content.letters = textPage ? letterCount(textPage->text()) : 0;

    PDFContentScanner scanner;
    if (!scanner.scan(document, index)) scanner = PDFContentScanner();

    for (const PDFRect& image : scanner.images) {
        PDFRect r = pageRect(image, g);
        if (finite(r) && r.width > 4 && r.height > 4) content.images.push_back(r);
    }
    for (const PDFRect& image : content.images) content.imageCover = std::max(content.imageCover, pageShare(image, g.size));

    if (content.letters < 1 || !textPage) return content;

    PlacedShows shows = placedShows(scanner, g);
    TextProbe probe(textPage.get());
    std::vector<Piece> pieces;
    for (const PdfTextPage::Line& l : textPage->lines()) {
        for (const LinePart& part : partsOf(l)) {
            std::optional<Piece> p = piece(attributedLine(*textPage, part.start, part.length), shows, part.frame);
            if (!p) continue;
            confirmGaps(*p, probe);
            pieces.push_back(std::move(*p));
        }
    }

    double pageArea = g.size.width * g.size.height;
    std::vector<PDFRect> figures;
    for (const PDFRect& image : content.images)
        if (image.area() >= bigImageShare * pageArea && pageShare(image, g.size) <= backgroundShare) figures.push_back(image);
    std::erase_if(pieces, [&](const Piece& p) {
        if (p.invisible > 0 && p.styled == 0) return false;  // a scan's hidden text layer
        return std::any_of(figures.begin(), figures.end(), [&](const PDFRect& f) {
            PDFRect inside = f.intersection(p.frame);
            return !inside.isNull() && inside.area() > 0 && inside.area() >= figureTextShare * p.frame.area();
        });
    });

    std::vector<PDFRect> rules;
    for (const PDFRect& rule : scanner.rules)
        if (PDFRect r = pageRect(rule, g); finite(r)) rules.push_back(r);
    std::vector<PDFTable> found = ruledTables(rules, pieces, probe);

    PieceRows byHeight = pieceRows(std::move(pieces));
    Columns cols = columns(byHeight, g.size.width);
    Rows grouped = rows(std::move(byHeight), cols.gutter);
    for (const ColumnRange& range : cols.ranges)
        for (PDFTable& t : tables(range, grouped, probe)) found.push_back(std::move(t));

    std::vector<PDFItem> items;
    for (auto& row : grouped)
        for (Segment& s : row) items.push_back({std::move(s.line)});
    for (PDFTable& t : found) items.push_back({std::move(t)});
    content.items = readingOrder(std::move(items), cols.gutter);
    // Every page's records are held until the whole document is read: they keep no room to grow.
    content.items.shrink_to_fit();
    for (PDFItem& item : content.items)
        if (auto* line = std::get_if<PDFLine>(&item.value)) {
            line->runs.shrink_to_fit();
            line->starts.shrink_to_fit();
        }
    return content;
}

}  // namespace nivlet::PDFPageReader
