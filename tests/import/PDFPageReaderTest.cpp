#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "import/PDFPageReader.h"
#include "import/TestPdf.h"
#include "platform/PdfDocument.h"
#include "platform/PdfTextPage.h"

namespace nivlet::pdf_page_reader_test {
namespace {

using testing::TestPdf;

const std::string helvetica = "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
                              "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>";

// A page of the given content whose resources hold two fonts and a one-pixel image /Im.
PDFPageContent readPage(const std::string& content, const std::string& pageEntries = "") {
    TestPdf pdf;
    std::string image = pdf.stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x80");
    pdf.page(content, "<< /Font << " + helvetica + " >> /XObject << /Im " + image + " >> >>", "[0 0 600 800]", pageEntries);
    auto document = PdfDocument::open(pdf.bytes());
    EXPECT_TRUE(document);
    return PDFPageReader::read(*document, 0);
}

std::vector<std::string> texts(const PDFPageContent& page) {
    std::vector<std::string> out;
    for (const PDFItem& item : page.items)
        if (const PDFLine* l = item.line()) out.push_back(l->text());
    return out;
}

TEST(PDFPageReaderTest, ImagesAndTheirCover) {
    // Half the page, a quarter of it, 4 points wide (left out), 4.5 square (kept).
    auto page = readPage("q 600 400 0 0 0 0 cm /Im Do Q q 300 400 0 0 0 400 cm /Im Do Q "
                         "q 4 0 0 300 10 10 cm /Im Do Q q 4.5 0 0 4.5 20 20 cm /Im Do Q");
    EXPECT_EQ(page.letters, 0);
    EXPECT_TRUE(page.items.empty());
    ASSERT_EQ(page.images.size(), 3u);
    EXPECT_DOUBLE_EQ(page.imageCover, 0.5);
    EXPECT_EQ(page.images[0], (PDFRect{0, 400, 600, 400}));

    // An image hanging half off the page counts its on-page half.
    auto hanging = readPage("q 600 0 0 400 -300 0 cm /Im Do Q");
    EXPECT_DOUBLE_EQ(hanging.imageCover, 0.25);
}

TEST(PDFPageReaderTest, TextInsideFiguresIsDroppedUnlessThePageIsAScan) {
    // A photograph covering a fifth of the page with a line inside it, and a small logo under a line.
    auto page = readPage("q 300 320 0 0 100 300 cm /Im Do Q q 60 16 0 0 100 100 cm /Im Do Q "
                         "BT /F1 10 Tf 120 450 Td (Inside the photograph) Tj ET "
                         "BT /F1 10 Tf 105 103 Td (On the logo) Tj ET "
                         "BT /F1 10 Tf 100 700 Td (Body text) Tj ET");
    EXPECT_EQ(texts(page), (std::vector<std::string>{"Body text", "On the logo"}));

    // A searchable scan: a page-sized image under invisible text keeps its text.
    auto scan = readPage("q 600 0 0 800 0 0 cm /Im Do Q BT 3 Tr /F1 10 Tf 100 700 Td (Scanned words) Tj ET");
    EXPECT_EQ(texts(scan), (std::vector<std::string>{"Scanned words"}));
    EXPECT_DOUBLE_EQ(scan.imageCover, 1);
    // So does visible text over a background covering most of the page.
    auto slide = readPage("q 600 0 0 700 0 0 cm /Im Do Q BT /F1 10 Tf 100 700 Td (Slide title) Tj ET");
    EXPECT_EQ(texts(slide), (std::vector<std::string>{"Slide title"}));
}

TEST(PDFPageReaderTest, LinesCarryStylesFromTheContentStream) {
    auto page = readPage("BT /F2 12 Tf 72 700 Td (Heading) Tj ET BT /F1 10 Tf 72 680 Td (Plain text) Tj ET");
    ASSERT_EQ(page.items.size(), 2u);
    const PDFLine& heading = *page.items[0].line();
    EXPECT_EQ(heading.text(), "Heading");
    EXPECT_DOUBLE_EQ(heading.size, 12);
    EXPECT_DOUBLE_EQ(heading.bold, 1);
    EXPECT_EQ(heading.family, "Times");
    EXPECT_EQ(heading.runs[0].marks, Marks::strong);
    EXPECT_NEAR(heading.frame.minX(), 72, 0.5);
    EXPECT_GT(heading.frame.minY(), 80);
    EXPECT_LT(heading.frame.maxY(), 104);
    const PDFLine& plain = *page.items[1].line();
    EXPECT_DOUBLE_EQ(plain.bold, 0);
    EXPECT_EQ(plain.runs[0].marks, Marks());
}

TEST(PDFPageReaderTest, RotatedPagesAreReadInDisplaySpace) {
    auto page = readPage("BT /F1 10 Tf 72 700 Td (Turned) Tj ET", "/Rotate 90");
    EXPECT_EQ(page.size, (PDFSize{800, 600}));
    ASSERT_EQ(texts(page), (std::vector<std::string>{"Turned"}));
}

TEST(PDFPageReaderTest, AlignedRowsBecomeATable) {
    // Paragraph lines across the page above and below keep the table's columns from reading as
    // columns of the page.
    const std::string wide = "A long paragraph line that runs across most of the width of the page.";
    std::string content;
    for (int i = 0; i < 3; ++i) content += "BT /F1 10 Tf 72 " + std::to_string(780 - 14 * i) + " Td (" + wide + ") Tj ET ";
    content += "BT /F1 10 Tf 72 740 Td (Table 1: Fruit prices) Tj ET ";
    const char* rows[][3] = {{"Name", "Count", "Price"}, {"Apples", "3", "1.20"}, {"Pears", "12", "0.80"}, {"Plums", "7", "2.10"}};
    double y = 720;
    for (const auto& row : rows) {
        content += "BT /F1 10 Tf 72 " + std::to_string(y) + " Td (" + row[0] + ") Tj 128 0 Td (" + row[1] + ") Tj 130 0 Td (" + row[2] +
                   ") Tj ET ";
        y -= 14;
    }
    for (int i = 0; i < 3; ++i) content += "BT /F1 10 Tf 72 " + std::to_string(600 - 14 * i) + " Td (" + wide + ") Tj ET ";
    auto page = readPage(content);
    std::vector<const PDFTable*> tables;
    for (const PDFItem& item : page.items)
        if (item.table()) tables.push_back(item.table());
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0]->rows, (std::vector<std::vector<std::string>>{
                                   {"Name", "Count", "Price"}, {"Apples", "3", "1.20"}, {"Pears", "12", "0.80"}, {"Plums", "7", "2.10"}}));
    // In reading order the table stands between its caption and the paragraph below.
    ASSERT_EQ(page.items.size(), 8u);
    EXPECT_EQ(page.items[3].line()->text(), "Table 1: Fruit prices");
    EXPECT_TRUE(page.items[4].table());
    EXPECT_EQ(page.items[5].line()->text(), wide);
}

// Text drawn at a point of PDF space (y up) in Helvetica 10.
struct Drawn {
    double x;
    double y;
    std::string text;
};

std::multiset<std::string> wordsOf(const std::string& text) {
    std::multiset<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.insert(word);
    return words;
}

TEST(PDFPageReaderTest, LinesThatDoNotFitTheColumnsStayOutOfTables) {
    using Table = std::vector<std::vector<std::string>>;
    // Paragraph lines across the page above and below keep the columns of the table from reading
    // as columns of the page.
    const std::string wide = "A long paragraph line that runs across most of the width of the page.";
    const std::vector<Drawn> prices = {
        {72, 706, wide}, {72, 693, wide}, {72, 680, wide}, {72, 500, wide}, {72, 487, wide}, {72, 474, wide},
        {72, 620, "Name"}, {200, 620, "Count"}, {330, 620, "Price"}, {72, 607, "Apples"}, {200, 607, "3"}, {330, 607, "1.20"},
        {72, 594, "Pears"}, {200, 594, "12"},   {330, 594, "0.80"},  {72, 581, "Plums"},  {200, 581, "7"}, {330, 581, "2.10"}};
    const Table priceRows = {{"Name", "Count", "Price"}, {"Apples", "3", "1.20"}, {"Pears", "12", "0.80"}, {"Plums", "7", "2.10"}};
    auto with = [](std::vector<Drawn> lines, std::initializer_list<Drawn> more) {
        lines.insert(lines.end(), more);
        return lines;
    };
    struct Case {
        const char* shape;
        std::vector<Drawn> drawn;
        Table table;
    };
    const Case cases[] = {
        // A table whose first column is only filled now and then, and a paragraph right under it
        // whose first line is indented less than the table and whose lines run over every column.
        {"paragraph under a table",
         {{90, 700, "Binary distributions of R are available on many Unix-like systems: only some can be"},
          {90, 687, "mentioned here so check the search facilities to see if one is available for yours."},
          {105, 669, "The bin/linux directory of a CRAN site contains the following packages."},
          {175, 636, "CPU"}, {248, 636, "Versions"}, {358, 636, "Provider"},
          {119, 623, "Debian"}, {175, 623, "i386/amd64"}, {248, 623, "squeeze/wheezy"}, {358, 623, "Johannes Ranke"},
          {175, 610, "armel"}, {248, 610, "wheezy"}, {358, 610, "Johannes Ranke"},
          {119, 597, "Ubuntu"}, {175, 597, "i386/amd64"}, {248, 597, "lucid/precise/trusty"}, {358, 597, "Michael Rutter"},
          {105, 584, "Debian packages, maintained by Dirk Eddelbuettel, have long been part of the Debian"},
          {90, 571, "distribution, and can be accessed through APT, the Debian package maintenance tool."},
          {90, 558, "Use e.g. apt-get install r-base r-recommended to install the R environment and rec-"},
          {90, 545, "ommended packages. If you also want to build R packages from source, also run"},
          {90, 532, "the install of r-base-dev to obtain the additional tools."}},
         {{"", "CPU", "Versions", "Provider"},
          {"Debian", "i386/amd64 armel", "squeeze/wheezy wheezy", "Johannes Ranke Johannes Ranke"},
          {"Ubuntu", "i386/amd64", "lucid/precise/trusty", "Michael Rutter"}}},
        // A title right over the table that runs across its column edges.
        {"title over a table", with(prices, {{155, 633, "The prices of our fruit"}}), priceRows},
        // A last line of two chunks whose second one runs across the third column's edge.
        {"row across an edge", with(prices, {{72, 568, "Cherries"}, {200, 568, "none left this week: blackcurrants"}}), priceRows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        std::string content;
        std::multiset<std::string> drawnWords;
        for (const Drawn& d : c.drawn) {
            content += "BT /F1 10 Tf " + std::to_string(d.x) + " " + std::to_string(d.y) + " Td (" + d.text + ") Tj ET ";
            drawnWords.merge(wordsOf(d.text));
        }
        const PDFPageContent page = readPage(content);
        std::vector<const PDFTable*> tables;
        std::multiset<std::string> readWords;
        for (const PDFItem& item : page.items) {
            if (const PDFLine* line = item.line()) readWords.merge(wordsOf(line->text()));
            if (const PDFTable* table = item.table()) {
                tables.push_back(table);
                for (const auto& row : table->rows)
                    for (const std::string& cell : row) readWords.merge(wordsOf(cell));
            }
        }
        // Every word lands once, in a line or in a cell.
        EXPECT_EQ(readWords, drawnWords);
        ASSERT_EQ(tables.size(), 1u);
        EXPECT_EQ(tables[0]->rows, c.table);
    }
}

TEST(PDFPageReaderTest, LockedAndDamagedDocuments) {
    TestPdf pdf;
    pdf.page("BT /F1 10 Tf 72 700 Td (Secret) Tj ET", "<< /Font << " + helvetica + " >> >>");
    auto locked = PdfDocument::open(pdf.bytes(std::string("password")));
    ASSERT_TRUE(locked);
    EXPECT_TRUE(locked->isLocked());
    EXPECT_EQ(locked->pageCount(), 0);
    EXPECT_TRUE(PDFPageReader::read(*locked, 0).items.empty());

    auto open = PdfDocument::open(pdf.bytes(std::string("")));
    ASSERT_TRUE(open);
    EXPECT_FALSE(open->isLocked());
    EXPECT_EQ(texts(PDFPageReader::read(*open, 0)), (std::vector<std::string>{"Secret"}));

    EXPECT_FALSE(PdfDocument::open(Bytes{'n', 'o', 't'}));
    EXPECT_FALSE(PdfDocument::open(std::string("/nonexistent/file.pdf")));
    // Out of range pages read as empty pages.
    EXPECT_TRUE(PDFPageReader::read(*open, 5).items.empty());
}

}  // namespace
}  // namespace nivlet::pdf_page_reader_test
