#include <gtest/gtest.h>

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
