// Prints what the PDF reader sees on pages of a file: the content stream's shows, fonts and
// images, and the page records (lines with their runs and chunk starts, tables, images), all in
// page space, so a person can check the reading of a page by eye.
//
//   nivlet-pdf-page <file.pdf> [first page] [last page]      (pages counted from 1)

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "import/PDFContentScanner.h"
#include "import/PDFPageReader.h"
#include "platform/PdfDocument.h"

using namespace nivlet;

namespace {

constexpr const char* usage =
    "usage: nivlet-pdf-page FILE.pdf [FIRST [LAST]]\n"
    "\n"
    "Prints what the PDF reader sees on pages FIRST to LAST of FILE.pdf (counted from 1): the content\n"
    "stream's shows, fonts and images, then the page's lines with their runs, its tables and images.\n"
    "FIRST alone prints that page; neither prints every page.\n";

void printRect(const PDFRect& r) { std::printf("(%.1f, %.1f, %.1f × %.1f)", r.x, r.y, r.width, r.height); }

void printScanner(PdfDocument& document, int index) {
    PDFContentScanner scanner;
    if (!scanner.scan(document, index)) {
        std::printf("  no content stream could be read\n");
        return;
    }
    PDFPageReader::PageGeometry g = PDFPageReader::geometry(document, index);
    std::printf("  fonts:\n");
    for (const auto& f : scanner.fonts)
        std::printf("    %s (family %s)%s%s%s\n", f.name.c_str(), f.family.c_str(), f.mono ? " mono" : "", f.bold ? " bold" : "",
                    f.italic ? " italic" : "");
    std::printf("  shows: %zu\n", scanner.shows.size());
    for (const auto& s : scanner.shows) {
        PDFPoint a = PDFPageReader::pagePoint(s.start, g), b = PDFPageReader::pagePoint(s.end, g);
        std::printf("    (%.1f, %.1f)–(%.1f, %.1f) %.1f pt font %d, %d codes%s: %s\n", a.x, a.y, b.x, b.y, s.size, s.font, s.count,
                    s.invisible ? " invisible" : "", s.text ? ("\"" + *s.text + "\"").c_str() : "(no text)");
    }
}

void printPage(const PDFPageContent& page) {
    std::printf("  size %.1f × %.1f, %d letters, image cover %.3f\n", page.size.width, page.size.height, page.letters, page.imageCover);
    for (const PDFRect& image : page.images) {
        std::printf("  image ");
        printRect(image);
        std::printf("\n");
    }
    for (const PDFItem& item : page.items) {
        if (const PDFLine* l = item.line()) {
            std::printf("  line ");
            printRect(l->frame);
            std::printf(" %.1f pt mono %.2f bold %.2f italic %.2f family %s starts", l->size, l->mono, l->bold, l->italic,
                        l->family.value_or("-").c_str());
            for (double s : l->starts) std::printf(" %.1f", s);
            std::printf("\n");
            for (const PDFRun& run : l->runs)
                std::printf("    [%.1f%s%s%s] %s\n", run.size, run.marks.contains(Marks::strong) ? " strong" : "",
                            run.marks.contains(Marks::emphasis) ? " emphasis" : "", run.marks.contains(Marks::code) ? " code" : "",
                            run.text.c_str());
        } else if (const PDFTable* t = item.table()) {
            std::printf("  table ");
            printRect(t->frame);
            std::printf("\n");
            for (const auto& row : t->rows) {
                std::printf("    |");
                for (const auto& cell : row) std::printf(" %s |", cell.c_str());
                std::printf("\n");
            }
        }
    }
}

int printPages(const std::vector<std::string>& words) {
    const std::string& file = words[0];
    const int first = words.size() > 1 ? static_cast<int>(tools::wholeNumber("FIRST", words[1], 1, INT_MAX)) : 1;
    const int last = words.size() > 2 ? static_cast<int>(tools::wholeNumber("LAST", words[2], first, INT_MAX))
                     : words.size() > 1 ? first
                                        : INT_MAX;
    auto document = PdfDocument::open(file);
    if (!document) {
        std::fprintf(stderr, "nivlet-pdf-page: not a readable PDF: %s\n", tools::shown(file).c_str());
        return 1;
    }
    if (document->isLocked()) {
        std::fprintf(stderr, "nivlet-pdf-page: the PDF is locked: %s\n", tools::shown(file).c_str());
        return 1;
    }
    const int count = document->pageCount();
    if (first > count) {
        std::fprintf(stderr, "nivlet-pdf-page: %s has %d page%s\n", tools::shown(file).c_str(), count, count == 1 ? "" : "s");
        return 1;
    }
    for (int n = first; n <= std::min(last, count); ++n) {
        std::printf("page %d\n", n);
        printScanner(*document, n - 1);
        printPage(PDFPageReader::read(*document, n - 1));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const tools::Tool tool("nivlet-pdf-page", usage);
    return tool.run([&] {
        const std::vector<std::string> words = tools::Arguments(argc, argv).rest();
        if (words.empty() || words.size() > 3) throw tools::UsageFault{"give FILE.pdf and at most two page numbers"};
        return printPages(words);
    });
}
