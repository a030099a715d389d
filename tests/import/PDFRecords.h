#pragma once

#include <string>
#include <vector>

#include "import/PDFPageRecords.h"
#include "model/Block.h"

// Synthetic page records for the layout and block-building tests.
namespace nivlet::testing {

// A line of one run; its width is half its size per character unless given.
struct L {
    std::string text;
    double x = 72;
    double y = 72;
    double size = 10;
    double width = -1;
    double mono = 0, bold = 0, italic = 0;
    std::optional<std::string> family = std::string("Times");

    L& at(double left, double top) { x = left; y = top; return *this; }
    L& sized(double s) { size = s; return *this; }
    L& wide(double w) { width = w; return *this; }
    L& monospaced() { mono = 1; return *this; }
    L& inBold() { bold = 1; return *this; }
    L& inItalic() { italic = 1; return *this; }
    L& inFamily(std::optional<std::string> f) { family = std::move(f); return *this; }

    PDFLine line() const {
        PDFLine out;
        Marks marks;
        if (bold >= 0.5) marks.insert(Marks::strong);
        if (italic >= 0.5) marks.insert(Marks::emphasis);
        out.runs.push_back({text, size, marks});
        const double w = width >= 0 ? width : 0.5 * size * double(text.size());
        out.frame = {x, y, w, size};
        out.size = size;
        out.mono = mono;
        out.bold = bold;
        out.italic = italic;
        out.family = family;
        return out;
    }
};

inline PDFPageContent page(int index, const std::vector<PDFLine>& lines, double width = 612, double height = 792) {
    PDFPageContent out;
    out.index = index;
    out.size = {width, height};
    for (const PDFLine& line : lines) out.items.push_back({line});
    out.letters = 100;
    return out;
}

// Body lines of a page: `count` full lines from the top of the text block, 12 points apart.
inline std::vector<PDFLine> bodyLines(int count, double top = 100, const std::string& text = "body text of the page") {
    std::vector<PDFLine> lines;
    for (int k = 0; k < count; ++k)
        lines.push_back(L{text + " " + std::to_string(k)}.at(72, top + 12 * k).wide(468).line());
    return lines;
}

// The blocks as "kind: text" lines, for comparing with golden lists.
inline std::vector<std::string> shown(const std::vector<Block>& blocks) {
    std::vector<std::string> out;
    for (const Block& block : blocks) {
        std::string kind(block.kind.name());
        if (auto heading = block.kind.as<Block::Kind::Heading>()) kind += std::to_string(heading->level);
        if (auto item = block.kind.as<Block::Kind::ListItem>()) {
            kind += std::to_string(item->depth);
            if (item->ordinal) kind += "#" + std::to_string(*item->ordinal);
        }
        if (auto image = block.kind.as<Block::Kind::Image>()) {
            out.push_back(kind + ": " + image->alt);
            continue;
        }
        if (auto table = block.kind.as<Block::Kind::Table>()) {
            out.push_back(kind + ": " + std::to_string(table->rows.size()) + " rows");
            continue;
        }
        out.push_back(kind + ": " + block.text());
    }
    return out;
}

}  // namespace nivlet::testing
