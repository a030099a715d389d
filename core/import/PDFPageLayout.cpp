#include <algorithm>

#include "import/PDFPageReader.h"
#include "import/StableOrder.h"
#include "platform/IcuPattern.h"

namespace nivlet::PDFPageReader {

Rows rows(std::vector<Piece> pieces) {
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.frame.midY() < b.frame.midY(); });
    std::vector<std::vector<Piece>> grouped;
    std::vector<std::size_t> tallest;  // per row: index of its first tallest piece
    for (Piece& p : pieces) {
        if (!grouped.empty()) {
            const Piece& ref = grouped.back()[tallest.back()];
            double overlap = std::min(p.frame.maxY(), ref.frame.maxY()) - std::max(p.frame.minY(), ref.frame.minY());
            if (overlap / std::max(0.1, std::min(ref.frame.height, p.frame.height)) >= 0.5) {
                if (p.frame.height > ref.frame.height) tallest.back() = grouped.back().size();
                grouped.back().push_back(std::move(p));
                continue;
            }
        }
        grouped.push_back({});
        grouped.back().push_back(std::move(p));
        tallest.push_back(0);
    }
    Rows out;
    out.reserve(grouped.size());
    for (auto& row : grouped) out.push_back(segments(std::move(row)));
    return out;
}

std::vector<Segment> segments(std::vector<Piece> row) {
    std::stable_sort(row.begin(), row.end(), [](const Piece& a, const Piece& b) { return a.frame.minX() < b.frame.minX(); });
    std::vector<std::vector<Piece>> groups;
    for (Piece& p : row) {
        if (!groups.empty()) {
            const Piece& prev = groups.back().back();
            double limit = 1.5 * std::max(dominantSize(prev.sizes), dominantSize(p.sizes));
            if (p.frame.minX() - prev.frame.maxX() < limit) {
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

Columns columns(const Rows& rows, double width) {
    std::vector<const PDFRect*> frames;
    for (const auto& row : rows)
        for (const Segment& s : row) frames.push_back(&s.line.frame);
    std::size_t n = frames.size();
    double left = 0, right = width;
    if (n > 0) {
        left = frames.front()->minX(), right = frames.front()->maxX();
        for (const PDFRect* f : frames) left = std::min(left, f->minX()), right = std::max(right, f->maxX());
    }
    Columns single{std::nullopt, {{left, std::max(left, right)}}};
    if (n < 10 || !(right - left > 0)) return single;

    double w = right - left;
    std::optional<double> best;
    std::size_t bestCrossing = 0;
    for (double x = left + 0.3 * w; x <= left + 0.7 * w; x += 2.0) {
        std::size_t l = 0, r = 0, c = 0;
        for (const PDFRect* f : frames) {
            if (f->maxX() <= x - 2) ++l;
            if (f->minX() >= x + 2) ++r;
            if (f->minX() < x - 2 && f->maxX() > x + 2) ++c;
        }
        if (l >= 5 && r >= 5 && (!best || c < bestCrossing)) best = x, bestCrossing = c;
    }
    if (!best || double(bestCrossing) > 0.15 * double(n)) return single;
    std::optional<double> leftEdge, rightEdge;
    for (const PDFRect* f : frames) {
        if (f->maxX() <= *best - 2) leftEdge = std::max(leftEdge.value_or(f->maxX()), f->maxX());
        if (f->minX() >= *best + 2) rightEdge = std::min(rightEdge.value_or(f->minX()), f->minX());
    }
    double gutter = (*leftEdge + *rightEdge) / 2;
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
    static const IcuPattern caption("^(Figure|Fig\\.|Table|Example|Listing|Chart|Exhibit)\\s+[\\dIVXA-Z]+([.\\-\u2013][\\d]+)*[.:]");
    return caption.search(text);
}

}  // namespace nivlet::PDFPageReader
