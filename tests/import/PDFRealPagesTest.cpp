#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "import/PDFPageReader.h"
#include "platform/PdfDocument.h"

// Real PDFs from Debian's documentation packages (scripts/install-deps installs them).

namespace nivlet::pdf_real_pages_test {
namespace {

const char* const sigconf = "/usr/share/doc/texlive-doc/latex/acmart/samples/sample-sigconf.pdf";
const char* const reportlab = "/usr/share/doc/python-reportlab-doc/reportlab-userguide.pdf";

std::unique_ptr<PdfDocument> openReal(const std::string& path) {
    if (!std::filesystem::exists(path)) return nullptr;
    auto document = PdfDocument::open(path);
    EXPECT_TRUE(document) << path;
    return document;
}

std::size_t indexOfLineStarting(const PDFPageContent& page, const std::string& prefix) {
    for (std::size_t i = 0; i < page.items.size(); ++i)
        if (const PDFLine* l = page.items[i].line(); l && l->text().rfind(prefix, 0) == 0) return i;
    ADD_FAILURE() << "no line starts with " << prefix;
    return page.items.size();
}

TEST(PDFRealPagesTest, ATwoColumnPageReadsTheLeftColumnFirst) {
    auto document = openReal(sigconf);
    if (!document) GTEST_SKIP() << "texlive-publishers-doc is not installed";
    PDFPageContent page = PDFPageReader::read(*document, 1);
    // The left column ends with the start of section 3; the right column begins by finishing it.
    std::size_t leftEnd = indexOfLineStarting(page, "margins, typeface sizes");
    std::size_t rightStart = indexOfLineStarting(page, "and the use of the");
    std::size_t rightHeading = indexOfLineStarting(page, "4 TYPEFACES");
    EXPECT_LT(leftEnd, rightStart);
    EXPECT_LT(rightStart, rightHeading);
    // No line of the left column comes after the first line of the right one.
    double middle = page.size.width / 2;
    for (std::size_t i = rightStart; i < page.items.size(); ++i) EXPECT_GT(page.items[i].frame().maxX(), middle) << i;
}

TEST(PDFRealPagesTest, ATablePageYieldsATable) {
    auto document = openReal(reportlab);
    if (!document) GTEST_SKIP() << "python-reportlab-doc is not installed";
    PDFPageContent page = PDFPageReader::read(*document, 88);
    const PDFTable* found = nullptr;
    for (const PDFItem& item : page.items)
        if (const PDFTable* t = item.table(); t && t->rows.size() == 3) found = t;
    ASSERT_TRUE(found);
    EXPECT_EQ(found->rows[1], (std::vector<std::string>{"20", "21", "22", "23", "24"}));
}

// Every page of each file reads, under the sanitizers, into records that keep their invariants.
class PDFRealDocumentTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PDFRealDocumentTest, EveryPageReads) {
    auto document = openReal(GetParam());
    if (!document) GTEST_SKIP() << GetParam() << " is not installed";
    int tables = 0, lines = 0;
    for (int index = 0; index < document->pageCount(); ++index) {
        PDFPageContent page = PDFPageReader::read(*document, index);
        ASSERT_EQ(page.index, index);
        EXPECT_GE(page.imageCover, 0);
        EXPECT_LE(page.imageCover, 1);
        for (const PDFRect& image : page.images) EXPECT_TRUE(image.width > 4 && image.height > 4);
        for (const PDFItem& item : page.items) {
            const PDFRect& f = item.frame();
            ASSERT_TRUE(std::isfinite(f.x) && std::isfinite(f.y) && std::isfinite(f.width) && std::isfinite(f.height));
            if (const PDFLine* l = item.line()) {
                ++lines;
                EXPECT_FALSE(l->runs.empty());
                EXPECT_FALSE(l->starts.empty());
                EXPECT_TRUE(std::is_sorted(l->starts.begin(), l->starts.end())) << GetParam() << " page " << index + 1;
                for (std::size_t r = 1; r < l->runs.size(); ++r)
                    EXPECT_FALSE(l->runs[r].size == l->runs[r - 1].size && l->runs[r].marks == l->runs[r - 1].marks);
            } else {
                const PDFTable& t = *item.table();
                ++tables;
                ASSERT_GE(t.rows.size(), 2u);
                for (const auto& row : t.rows) EXPECT_EQ(row.size(), t.rows[0].size());
            }
        }
    }
    EXPECT_GT(lines, 0);
    RecordProperty("tables", tables);
}

INSTANTIATE_TEST_SUITE_P(DebianDocumentation, PDFRealDocumentTest,
                         ::testing::Values("/usr/share/doc/gnuplot/gnuplot.pdf", "/usr/share/doc/why3-doc-pdf/manual.pdf", reportlab, sigconf,
                                           "/usr/share/doc/texlive-doc/latex/ieeetran/testflow_doc.pdf",
                                           "/usr/share/doc/texlive-doc/latex/revtex/aip4-2.pdf"));

}  // namespace
}  // namespace nivlet::pdf_real_pages_test
