// Prints what the PDF reader sees on pages of a file: the content stream's shows, fonts and
// images, and the page records (lines with their runs and chunk starts, tables, images), all in
// page space, so a person can check the reading of a page by eye.
//
//   nivlet-pdf-page <file.pdf> [first page] [last page]      (pages counted from 1)

#include <cstdio>
#include <cstdlib>
#include <string>

#include "import/PDFContentScanner.h"
#include "import/PDFPageReader.h"
#include "platform/PdfDocument.h"

using namespace nivlet;

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: nivlet-pdf-page <file.pdf> [first page] [last page]\n");
        return 2;
    }
    auto document = PdfDocument::open(std::string(argv[1]));
    if (!document) {
        std::fprintf(stderr, "not a readable PDF: %s\n", argv[1]);
        return 1;
    }
    if (document->isLocked()) {
        std::fprintf(stderr, "the PDF is locked: %s\n", argv[1]);
        return 1;
    }
    int count = document->pageCount();
    int first = argc > 2 ? std::atoi(argv[2]) : 1;
    int last = argc > 3 ? std::atoi(argv[3]) : (argc > 2 ? first : count);
    for (int n = std::max(1, first); n <= std::min(last, count); ++n) {
        std::printf("page %d\n", n);
        printScanner(*document, n - 1);
        printPage(PDFPageReader::read(*document, n - 1));
    }
    return 0;
}
