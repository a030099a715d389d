#pragma once

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/Marks.h"

namespace nivlet {

// Page space: points, origin at the top-left corner of the crop box as displayed after the
// page's rotation, x to the right, y downward. The top edge of a rectangle is its minY.
struct PDFPoint {
    double x = 0;
    double y = 0;
    bool operator==(const PDFPoint&) const = default;
};

struct PDFSize {
    double width = 0;
    double height = 0;
    bool operator==(const PDFSize&) const = default;
};

struct PDFRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // The null rectangle: the union of it with any rectangle is that rectangle.
    static PDFRect null() {
        double inf = std::numeric_limits<double>::infinity();
        return {inf, inf, 0, 0};
    }
    // The rectangle two corners span.
    static PDFRect spanning(PDFPoint a, PDFPoint b) {
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y)};
    }
    bool isNull() const { return std::isinf(x) || std::isinf(y); }
    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    double area() const { return width * height; }

    PDFRect unionWith(const PDFRect& other) const {
        if (isNull()) return other;
        if (other.isNull()) return *this;
        double x0 = std::min(minX(), other.minX()), y0 = std::min(minY(), other.minY());
        return {x0, y0, std::max(maxX(), other.maxX()) - x0, std::max(maxY(), other.maxY()) - y0};
    }
    // The overlap of two rectangles; null when they do not meet.
    PDFRect intersection(const PDFRect& other) const {
        if (isNull() || other.isNull()) return null();
        double x0 = std::max(minX(), other.minX()), y0 = std::max(minY(), other.minY());
        double x1 = std::min(maxX(), other.maxX()), y1 = std::min(maxY(), other.maxY());
        if (x1 < x0 || y1 < y0) return null();
        return {x0, y0, x1 - x0, y1 - y0};
    }
    bool operator==(const PDFRect&) const = default;
};

// A stretch of a line with one rounded size and one set of marks.
struct PDFRun {
    std::string text;
    double size = 0;  // rounded to 0.1 point; 0 for text without a size
    Marks marks;
    bool operator==(const PDFRun&) const = default;
};

// One assembled line of text.
struct PDFLine {
    std::vector<PDFRun> runs;
    PDFRect frame;
    double size = 0;    // dominant font size
    double mono = 0;    // shares of the line's drawn characters in monospaced, bold, italic fonts
    double bold = 0;
    double italic = 0;
    std::optional<std::string> family;
    std::vector<double> starts;  // chunk starts, left to right

    std::string text() const;
};

// One table found on a page.
struct PDFTable {
    PDFRect frame;
    std::vector<std::vector<std::string>> rows;
};

// A text line or a table of a page.
struct PDFItem {
    std::variant<PDFLine, PDFTable> value;

    const PDFRect& frame() const;
    const PDFLine* line() const { return std::get_if<PDFLine>(&value); }
    const PDFTable* table() const { return std::get_if<PDFTable>(&value); }
};

// One read page.
struct PDFPageContent {
    int index = 0;
    PDFSize size;
    std::vector<PDFItem> items;   // reading order
    std::vector<PDFRect> images;  // page-space bounds, each wider and taller than 4 points
    int letters = 0;
    double imageCover = 0;        // 0 to 1
};

// One entry of the document outline.
struct PDFOutlineEntry {
    std::string title;
    int depth = 0;
    int page = 0;
    bool operator==(const PDFOutlineEntry&) const = default;
};

}  // namespace nivlet
