#include <algorithm>
#include <limits>

#include "import/PDFPageReader.h"
#include "import/PDFText.h"
#include "import/StableOrder.h"
#include "platform/ICUPattern.h"

namespace nivlet::PDFPageReader {

namespace {

// A piece as rows are made of it: the height its letters stand in, and its extent across.
struct RowPiece {
    double top = 0, bottom = 0;
    double minX = 0, maxX = 0;
    bool wide = false;  // wider than a letter or two
};

RowPiece rowPiece(const Piece& p) {
    const PDFRect text = textFrame(p);
    return {text.minY(), text.maxY(), p.frame.minX(), p.frame.maxX(), p.frame.width > 2 * dominantSize(p.sizes)};
}

// Two wide pieces that lie one over the other across more than half the narrower of them are two
// lines, however near their heights (a wrapped line under a tall one).
bool stacked(const RowPiece& a, const RowPiece& b) {
    const double shared = std::min(a.maxX, b.maxX) - std::max(a.minX, b.minX);
    return a.wide && b.wide && shared > 0.5 * std::min(a.maxX - a.minX, b.maxX - b.minX);
}

}  // namespace

PieceRows pieceRows(std::vector<Piece> pieces) {
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.frame.midY() < b.frame.midY(); });
    PieceRows grouped;
    RowPiece tallest;              // of the last row: its first tallest piece
    std::vector<RowPiece> wide;    // of the last row: its wide pieces, side by side, so only a few
    for (Piece& p : pieces) {
        const RowPiece r = rowPiece(p);
        if (!grouped.empty()) {
            // A row holds one visual line: a piece joins it when its letters stand at the height
            // of the letters of the row's tallest piece and it lies beside the row's pieces, not
            // under one of them.
            const double overlap = std::min(r.bottom, tallest.bottom) - std::max(r.top, tallest.top);
            const bool beside = std::none_of(wide.begin(), wide.end(), [&](const RowPiece& q) { return stacked(r, q); });
            if (beside && overlap / std::max(0.1, std::min(tallest.bottom - tallest.top, r.bottom - r.top)) >= 0.5) {
                if (r.bottom - r.top > tallest.bottom - tallest.top) tallest = r;
                if (r.wide) wide.push_back(r);
                grouped.back().push_back(std::move(p));
                continue;
            }
        }
        grouped.push_back({});
        grouped.back().push_back(std::move(p));
        tallest = r;
        wide.assign(r.wide ? 1 : 0, r);
    }
    return grouped;
}

Rows rows(PieceRows pieces, std::optional<double> gutter) {
    Rows out;
    out.reserve(pieces.size());
    for (auto& row : pieces) out.push_back(segments(std::move(row), gutter));
    return out;
}

namespace {

bool isListMarkerPiece(const Piece& p) {
    // Typewriter text keeps its own spacing: "*" there starts a line of code.
    return p.text.size() <= 4 && 2 * p.mono < p.styled + (p.styled == 0 ? 1 : 0) && PDFText::isListMarker(Text::toUTF8(icu::UnicodeString(false, p.text.data(), std::int32_t(p.text.size()))));
}

}  // namespace

std::vector<Segment> segments(std::vector<Piece> row, std::optional<double> gutter) {
    std::stable_sort(row.begin(), row.end(), [](const Piece& a, const Piece& b) { return a.frame.minX() < b.frame.minX(); });
    std::vector<std::vector<Piece>> groups;
    for (Piece& p : row) {
        if (!groups.empty()) {
            const Piece& prev = groups.back().back();
            double larger = std::max(dominantSize(prev.sizes), dominantSize(p.sizes));
            double gap = p.frame.minX() - prev.frame.maxX();
            // Columns may stand closer than the gap that parts a row's segments: lines on the two
            // sides of the gutter stay apart whenever more than a word space lies between them.
            bool acrossGutter = gutter && prev.frame.maxX() <= *gutter && p.frame.minX() >= *gutter && gap > 0.3 * larger;
            // A list item's marker set apart from its text at a tab stop begins that text.
            bool marker = groups.back().size() == 1 && gap < 4 * larger && isListMarkerPiece(prev) && 2 * p.mono <= p.styled;
            if ((gap < 1.5 * larger || marker) && !acrossGutter) {
                groups.back().push_back(std::move(p));
                continue;
            }
        }
        groups.push_back({});
        groups.back().push_back(std::move(p));
    }
    std::vector<Segment> out;
    out.reserve(groups.size());
    for (const auto& group : groups) out.push_back({line(group)});
    return out;
}

namespace {

// The pieces lying wholly on one side of a gutter: how many, how many stand in cells (sharing their
// row with another piece of that side, or read in chunks), and how many run across half the side.
struct Side {
    std::size_t pieces = 0, cells = 0, wide = 0;

    Side(const PieceRows& rows, double lower, double upper) {
        for (const auto& row : rows) {
            std::size_t onSide = 0;
            bool chunked = false;
            for (const Piece& p : row) {
                if (p.frame.minX() < lower || p.frame.maxX() > upper) continue;
                ++onSide;
                chunked = chunked || p.starts.size() > 1;
                if (p.frame.width >= 0.5 * (upper - lower)) ++wide;
            }
            pieces += onSide;
            if (onSide > 1 || chunked) cells += onSide;
        }
    }
    // Cells rather than lines of text: the columns of a table are no columns of text, while a
    // table above two columns of text leaves them columns.
    bool tabular() const { return 2 * cells > pieces && wide < 5; }
};

}  // namespace

Columns columns(const PieceRows& rows, double width) {
    std::vector<const PDFRect*> frames;
    for (const auto& row : rows)
        for (const Piece& p : row) frames.push_back(&p.frame);
    std::size_t n = frames.size();
    double left = 0, right = width;
    if (n > 0) {
        left = frames.front()->minX(), right = frames.front()->maxX();
        for (const PDFRect* f : frames) left = std::min(left, f->minX()), right = std::max(right, f->maxX());
    }
    Columns single{std::nullopt, {{left, std::max(left, right)}}};
    if (n < 10 || !(right - left > 0)) return single;

    // Each position of the page's middle is counted: the lines wholly left of it, wholly right of
    // it and across it. The gutter is the middle of the widest stretch of positions that the
    // fewest lines cross, so that it lies in the white space between the columns, never at the
    // edge of one.
    double w = right - left;
    struct Position {
        double x;
        std::size_t crossing;
        bool sides;  // enough lines on either side
    };
    std::vector<Position> positions;
    for (double x = left + 0.3 * w; x <= left + 0.7 * w; x += 2.0) {
        std::size_t l = 0, r = 0;
        for (const PDFRect* f : frames) {
            if (f->maxX() <= x) ++l;
            else if (f->minX() >= x) ++r;
        }
        positions.push_back({x, n - l - r, l >= 5 && r >= 5});
    }
    std::optional<std::size_t> fewest;
    for (const Position& p : positions)
        if (p.sides && (!fewest || p.crossing < *fewest)) fewest = p.crossing;
    if (!fewest) return single;
    double gutter = 0, widest = -1;
    for (std::size_t i = 0; i < positions.size();) {
        if (!positions[i].sides || positions[i].crossing != *fewest) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j + 1 < positions.size() && positions[j + 1].sides && positions[j + 1].crossing == *fewest) ++j;
        if (positions[j].x - positions[i].x > widest) widest = positions[j].x - positions[i].x, gutter = (positions[i].x + positions[j].x) / 2;
        i = j + 1;
    }
    // Lines across the gutter among the columns' lines (a wide figure's caption, a wide equation)
    // are few beside the lines of either column. Those above the columns' first line or below
    // their last (a title block with its abstract, notes across the foot) close no column, so a
    // first page under a tall title block keeps its columns.
    const Side leftSide(rows, left, gutter), rightSide(rows, gutter, right);
    double top = std::numeric_limits<double>::infinity(), bottom = -top;
    for (const PDFRect* f : frames)
        if (f->maxX() <= gutter || f->minX() >= gutter) top = std::min(top, f->minY()), bottom = std::max(bottom, f->maxY());
    std::size_t among = 0;
    for (const PDFRect* f : frames)
        if (f->minX() < gutter && f->maxX() > gutter && f->maxY() > top && f->minY() < bottom) ++among;
    if (double(among) > 0.15 * double(n) && among > std::min(leftSide.wide, rightSide.wide)) return single;
    // Each column holds lines of text: a side of page numbers alone (a contents page) is none.
    if (leftSide.tabular() || rightSide.tabular() || std::min(leftSide.wide, rightSide.wide) < 3) return single;
    return {gutter, {{left, std::max(left, gutter)}, {std::min(gutter, right), right}}};
}

std::vector<PDFItem> readingOrder(std::vector<PDFItem> items, std::optional<double> gutter) {
    stableOrder(items, [](const PDFItem& a, const PDFItem& b) {
        const PDFRect &fa = a.frame(), &fb = b.frame();
        bool sameRow = std::abs(fa.midY() - fb.midY()) < 0.5 * std::min(fa.height, fb.height);
        return sameRow ? fa.minX() < fb.minX() : fa.minY() < fb.minY();
    });
    if (!gutter) return items;
    double g = *gutter;
    std::vector<PDFItem> out, left, right;
    out.reserve(items.size());
    auto flush = [&] {
        for (auto& i : left) out.push_back(std::move(i));
        for (auto& i : right) out.push_back(std::move(i));
        left.clear();
        right.clear();
    };
    for (PDFItem& item : items) {
        const PDFRect& f = item.frame();
        if (f.minX() < g - 2 && f.maxX() > g + 2) {
            flush();
            out.push_back(std::move(item));
        } else if (f.midX() < g) {
            left.push_back(std::move(item));
        } else {
            right.push_back(std::move(item));
        }
    }
    flush();
    return out;
}

bool isCaption(const std::string& text) {
    if (text.empty() || std::string_view("FTELC").find(text.front()) == std::string_view::npos) return false;
    static const ICUPattern caption("^(Figure|Fig\\.|Table|Example|Listing|Chart|Exhibit)\\s+[\\dIVXA-Z]+([.\\-\u2013][\\d]+)*[.:]");
    return caption.search(text);
}

}  // namespace nivlet::PDFPageReader
