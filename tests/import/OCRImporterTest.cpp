#include <gtest/gtest.h>

#include "import/OCRImporter.h"
#include "import/PDFImporter.h"
#include "import/PDFRecords.h"
#include "import/TestPdf.h"

namespace nivlet::ocr_importer_test {
namespace {

using OCRImporter::Observation;
using PDFImporter::Line;
using PDFImporter::LinePage;
using Strings = std::vector<std::string>;

// A piece of text placed in page coordinates (top-left origin) on a page of 1000 by 1000,
// given as the engine reports it (normalised, bottom-left origin).
Observation at(std::string text, double x, double top, double width, double height) {
    return {std::move(text), {x / 1000, 1 - (top + height) / 1000, width / 1000, height / 1000}};
}

Strings shown(const LinePage& lines) {
    Strings out;
    for (const Line& line : lines) out.push_back(line.text + "@" + std::to_string(int(std::lround(line.size))));
    return out;
}

TEST(OCRImporterTest, PiecesBecomeLinesWithBreaksAndSizes) {
    // Line height 10, typical gap 2: a gap of 6 continues, a gap of 8 breaks (paragraph gap 7).
    const LinePage lines = OCRImporter::lines(
        {at("Two pieces", 100, 100, 300, 10), at("of one line", 405, 101, 300, 10), at("next line", 100, 112, 690, 10),
         at("after a gap of six", 100, 128, 300, 10), at("after a gap of eight", 100, 146, 690, 10),
         at("tall line", 100, 158, 690, 13), at("a taller line", 100, 173, 300, 14),
         at("second column", 500, 100, 300, 10)},
        1000, 1000);
    EXPECT_EQ(shown(lines), (Strings{"Two pieces of one line@10", "next line@10", "after a gap of six@10", "@0",
                                     "after a gap of eight@10", "tall line@10", "a taller line@14", "@0",
                                     "second column@10"}));

    // An indented first line opens a paragraph; an indented line under another does not.
    const LinePage indented = OCRImporter::lines(
        {at("flush line", 100, 100, 600, 10), at("indented first", 130, 112, 570, 10), at("indented again", 130, 124, 570, 10)},
        1000, 1000);
    EXPECT_EQ(shown(indented), (Strings{"flush line@10", "@0", "indented first@10", "indented again@10"}));
    EXPECT_TRUE(OCRImporter::lines({}, 1000, 1000).empty());
    EXPECT_EQ(shown(OCRImporter::lines({at("alone", 10, 10, 50, 17)}, 1000, 1000)), (Strings{"alone@17"}));
}

TEST(OCRImporterTest, MedianAndRenderScale) {
    EXPECT_EQ(OCRImporter::median({1, 2, 3, 4}), 3);
    EXPECT_EQ(OCRImporter::median({5}), 5);
    EXPECT_FALSE(OCRImporter::median({}));
    EXPECT_DOUBLE_EQ(OCRImporter::renderScale(595, 842), 2400.0 / 842);
    EXPECT_EQ(OCRImporter::renderScale(100, 50), 4);
    EXPECT_EQ(OCRImporter::renderScale(20000, 100), 0.25);
}

TEST(OCRImporterTest, PagesRenderAsDisplayed) {
    testing::TestPdf pdf;
    pdf.page("", "<< >>", "[0 0 595 842]");
    pdf.page("", "<< >>", "[0 0 595 842]", "/Rotate -270");
    pdf.page("", "<< >>", "[0 0 0.5 842]");
    auto document = PdfDocument::open(pdf.bytes());
    ASSERT_TRUE(document);
    auto portrait = OCRImporter::render(*document, 0);
    ASSERT_TRUE(portrait);
    EXPECT_EQ(portrait->image.width, 1695);
    EXPECT_EQ(portrait->image.height, 2400);
    EXPECT_EQ(portrait->width, 595);
    EXPECT_EQ(portrait->image.pixels[portrait->image.stride * 1200 + 800], 255);  // white paper
    auto turned = OCRImporter::render(*document, 1);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->image.width, 2400);
    EXPECT_EQ(turned->image.height, 1695);
    EXPECT_EQ(turned->width, 842);
    EXPECT_FALSE(OCRImporter::render(*document, 2));
    EXPECT_FALSE(OCRImporter::render(*document, 3));
}

TEST(OCRImporterTest, RecognisedTextMustLookLikeTextAndKeepTheLayersWords) {
    LinePage plausible;
    for (int k = 0; k < 4; ++k) plausible.push_back({"one two three four five six seven eight nine ten", 10});
    EXPECT_TRUE(PDFImporter::looksLikeText(plausible));
    plausible.pop_back();  // 30 words still
    EXPECT_TRUE(PDFImporter::looksLikeText(plausible));
    plausible.back().text = "one two three four five six seven eight nine 10";
    EXPECT_FALSE(PDFImporter::looksLikeText(plausible));  // 29 words with letters
    LinePage shortLines;
    for (int k = 0; k < 10; ++k) shortLines.push_back({"aa bb cc dd e 24 chars x", 10});
    EXPECT_FALSE(PDFImporter::looksLikeText(shortLines));
    EXPECT_FALSE(PDFImporter::looksLikeText({{"", 0}}));

    const LinePage recognised{{"Alpha, beta!", 10}};
    EXPECT_TRUE(PDFImporter::agreesWithTextLayer(std::string("alpha beta gamma delta"), recognised));
    EXPECT_FALSE(PDFImporter::agreesWithTextLayer(std::string("alpha beta gamma delta"), {{"alpha", 10}}));
    EXPECT_TRUE(PDFImporter::agreesWithTextLayer(std::nullopt, {{"anything", 10}}));
    EXPECT_FALSE(PDFImporter::agreesWithTextLayer(std::nullopt, {{"12 34", 10}}));
    EXPECT_EQ(PDFImporter::wordSet("Don't a1b ROAD"), (std::set<std::string>{"don", "t", "a", "b", "road"}));
}

TEST(OCRImporterTest, SyntheticPagesOfRecognisedLines) {
    const PDFPageContent page = PDFImporter::pageContent({{"first", 10}, {"", 0}, {"second", 10}, {"third", 12}}, 3, 300, 200);
    EXPECT_EQ(page.index, 3);
    EXPECT_EQ(page.size.width, 400);
    ASSERT_EQ(page.items.size(), 3u);
    EXPECT_EQ(page.items[0].frame(), (PDFRect{40, 40, 320, 10}));
    EXPECT_EQ(page.items[1].frame(), (PDFRect{40, 62, 320, 10}));  // 40 + 12 + 10 for the break
    EXPECT_EQ(page.imageCover, 1);
    EXPECT_EQ(page.letters, 16);
    EXPECT_TRUE(page.images.empty());
    // Lines in very large type never give a negative width.
    const PDFPageContent large = PDFImporter::pageContent({{"huge", 80}}, 0, 400, 400);
    EXPECT_EQ(large.items[0].frame().width, 0);
    EXPECT_EQ(PDFImporter::pageContent({}, 0, 10, 10).size.height, 96);
}

class FailingRecognizer : public OCRImporter::Recognizer {
public:
    std::vector<Observation> recognize(const OCRImporter::GreyImage&, bool) override {
        throw std::runtime_error("engine failed");
    }
};

TEST(OCRImporterTest, ImagesToBlocksPassFailuresOn) {
    FailingRecognizer failing;
    EXPECT_THROW(OCRImporter::blocks(OCRImporter::GreyImage{10, 10, 10, 0, std::vector<unsigned char>(100, 255)}, failing),
                 std::runtime_error);
}

}  // namespace
}  // namespace nivlet::ocr_importer_test
