// Whole imports of real PDFs: a long manual from Debian, and scans made here with tesseract and
// img2pdf from a rendered page.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "import/PDFImporter.h"
#include "import/PDFRecords.h"
#include "import/TestPdf.h"

namespace nivlet::pdf_real_import_test {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

bool has(const std::string& program) { return std::system(("command -v " + program + " > /dev/null").c_str()) == 0; }

std::string allText(const std::vector<Block>& blocks) {
    std::string out;
    for (const Block& block : blocks) out += block.text() + "\n";
    return out;
}

TEST(PDFRealImportTest, ALongManualHasChaptersAndNoRunningHeads) {
    const fs::path manual = "/usr/share/doc/gnuplot/gnuplot.pdf";
    if (!fs::exists(manual)) GTEST_SKIP() << "gnuplot-doc is not installed (scripts/install-deps)";
    const auto blocks = PDFImporter::blocks(manual, {});
    ASSERT_GT(blocks.size(), 1000u);
    Strings topHeadings;
    int runningHeads = 0;
    for (const Block& block : blocks) {
        if (auto heading = block.kind.as<Block::Kind::Heading>(); heading && heading->level == 1)
            topHeadings.push_back(block.text());
        // The running head of every page survives only as the title page's heading; no contents
        // leader survives.
        if (block.text() == "gnuplot 5.4") ++runningHeads;
        EXPECT_EQ(block.text().find(". . . . . . . ."), std::string::npos) << block.text();
    }
    EXPECT_LE(runningHeads, 1);
    for (const char* part : {"Part I. Gnuplot", "Part II. Plotting styles", "Part III. Commands"})
        EXPECT_NE(std::find(topHeadings.begin(), topHeadings.end(), part), topHeadings.end()) << part;
    EXPECT_LT(topHeadings.size(), 12u);
}

class ScannedPages : public ::testing::Test {
protected:
    void SetUp() override {
        if (!has("pdftoppm") || !has("tesseract") || !has("img2pdf")) GTEST_SKIP() << "poppler-utils, tesseract or img2pdf missing";
        folder_ = fs::temp_directory_path() / ("nivlet-scan-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        // A page of large, plain text drawn into a picture, as a scanner would.
        testing::TestPdf pdf;
        std::string content;
        const char* words[] = {"Rivers carry water from the hills down to the sea",
                               "and every river gathers the rain of its valley",
                               "so that the water of many small streams flows",
                               "together into one wide and slow stream near",
                               "the coast where the tide meets the fresh water"};
        for (int k = 0; k < 5; ++k)
            content += "BT /F1 16 Tf 60 " + std::to_string(700 - 30 * k) + " Td (" + words[k] + ") Tj ET ";
        pdf.page(content, testing::TestPdf::standardFonts({{"F1", "Helvetica"}}));
        const Bytes bytes = pdf.bytes();
        std::ofstream(folder_ / "text.pdf", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ASSERT_EQ(run("pdftoppm -gray -r 150 -png -singlefile '" + (folder_ / "text.pdf").string() + "' '" +
                      (folder_ / "page").string() + "'"),
                  0);
    }
    void TearDown() override {
        if (!folder_.empty()) fs::remove_all(folder_);
    }
    int run(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()); }
    fs::path folder_;
};

TEST_F(ScannedPages, ASandwichPdfKeepsItsText) {
    // One thread: tesseract's threads crawl on a machine that is busy with other work.
    ASSERT_EQ(run("OMP_THREAD_LIMIT=1 tesseract '" + (folder_ / "page.png").string() + "' '" +
                  (folder_ / "sandwich").string() + "' pdf"),
              0);
    const auto blocks = PDFImporter::blocks(folder_ / "sandwich.pdf", {});
    const std::string text = allText(blocks);
    EXPECT_NE(text.find("Rivers carry water"), std::string::npos) << text;
    EXPECT_NE(text.find("tide meets"), std::string::npos) << text;
    // The recognised layer is drawn invisibly in a font flagged fixed-pitch, which says nothing
    // about the page: its lines are text, not code.
    for (const Block& block : blocks)
        EXPECT_TRUE(block.kind.is<Block::Kind::Paragraph>() || block.isHeading()) << block.text();
}

TEST_F(ScannedPages, AnImageOnlyPdfIsRecognisedWhenAsked) {
    ASSERT_EQ(run("img2pdf '" + (folder_ / "page.png").string() + "' -o '" + (folder_ / "scan.pdf").string() + "'"), 0);
    EXPECT_TRUE(PDFImporter::blocks(folder_ / "scan.pdf", {}).empty());
    const std::string text = allText(PDFImporter::blocks(folder_ / "scan.pdf", {true, {}}));
    EXPECT_NE(text.find("Rivers carry water"), std::string::npos) << text;
    EXPECT_NE(text.find("tide meets"), std::string::npos) << text;
}

}  // namespace
}  // namespace nivlet::pdf_real_import_test
