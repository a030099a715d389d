#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "import/PDFPageReader.h"
#include "platform/PdfDocument.h"
#include "support/CorpusFiles.h"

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
    // The grid at the top of the page, its rules drawn round every cell: all four rows, the two
    // whose cells hold a picture and its caption included.
    const PDFTable* found = nullptr;
    for (const PDFItem& item : page.items)
        if (const PDFTable* t = item.table(); t && t->rows.front().front() == "00") found = t;
    ASSERT_TRUE(found);
    ASSERT_EQ(found->rows.size(), 4u);
    EXPECT_EQ(found->rows[2], (std::vector<std::string>{"20", "21", "22", "23", "24"}));
}

TEST(PDFRealPagesTest, ATwoColumnPageUnderAFigureAndTablesReadsEachColumnDown) {
    // The ASME conference template's page 2: a figure beside two tables over two columns of text, a
    // word broken at the foot of the left column ("automati-") and finished at the top of the right.
    const std::string file = "/usr/share/doc/texlive-doc/latex/asmeconf/asmeconf-template.pdf";
    ASSERT_TRUE(std::filesystem::exists(file)) << "texlive-publishers-doc is missing: run scripts/install-deps --tests";
    auto document = openReal(file);
    ASSERT_TRUE(document);
    PDFPageContent page = PDFPageReader::read(*document, 1);
    const double middle = page.size.width / 2;
    const std::size_t leftFoot = indexOfLineStarting(page, "Equations are typeset in the usual way");
    const std::size_t rightTop = indexOfLineStarting(page, "which will cause errors");
    EXPECT_LT(indexOfLineStarting(page, "putting \\JointFirstAuthor"), leftFoot);
    EXPECT_LT(leftFoot, indexOfLineStarting(page, "cally numbered"));
    EXPECT_LT(indexOfLineStarting(page, "cally numbered"), rightTop);
    // The left column is read whole before the first line of the right column's text.
    for (std::size_t i = rightTop; i < page.items.size(); ++i) {
        if (const PDFLine* l = page.items[i].line(); l && l->frame.width > 100) {
            EXPECT_GT(l->frame.minX(), middle) << l->text();
        }
    }
}

TEST(PDFRealPagesTest, RuledGridsOfShortCellsAreTables) {
    // dblatex's manual, page 2: DocBook's COLLABORATORS and REVISION HISTORY grids, rows far apart.
    const std::string file = "/usr/share/doc/dblatex/manual.pdf.gz";
    ASSERT_TRUE(std::filesystem::exists(file)) << "dblatex-doc is missing: run scripts/install-deps --tests";
    auto document = PdfDocument::open(toBytes(test::readDocumentation(file)));
    ASSERT_TRUE(document);
    PDFPageContent page = PDFPageReader::read(*document, 1);
    std::vector<const PDFTable*> tables;
    for (const PDFItem& item : page.items)
        if (const PDFTable* t = item.table()) tables.push_back(t);
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0]->rows[1], (std::vector<std::string>{"WRITTEN BY", "Benoît Guillon", "7 November 2020", ""}));
    ASSERT_EQ(tables[1]->rows.size(), 9u);
    EXPECT_EQ(tables[1]->rows[0], (std::vector<std::string>{"NUMBER", "DATE", "DESCRIPTION", "NAME"}));
    EXPECT_EQ(tables[1]->rows[4], (std::vector<std::string>{"04", "2012/04/10", "Update documentation for release 0.3.3.", "B. Guillon"}));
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
