#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "import/ImportError.h"
#include "import/PDFImporter.h"
#include "import/PDFRecords.h"
#include "import/ReaderProcess.h"
#include "import/TestPdf.h"

namespace nivlet::pdf_importer_test {
namespace {

using testing::TestPdf;
using Strings = std::vector<std::string>;

const std::string fonts = TestPdf::standardFonts({{"F1", "Times-Roman"}, {"F2", "Times-Bold"}});

// A page of body text: a heading and `lines` lines of a paragraph.
std::string textPage(const std::string& heading, int lines) {
    std::string content = "BT /F2 20 Tf 72 720 Td (" + heading + ") Tj ET ";
    for (int k = 0; k < lines; ++k)
        content += "BT /F1 10 Tf 72 " + std::to_string(690 - 12 * k) + " Td (The river runs down the valley to the sea line " +
                   std::to_string(k) + ") Tj ET ";
    return content;
}

std::vector<Block> read(const Bytes& bytes, PDFImporter::Options options = {}) {
    auto document = PdfDocument::open(bytes);
    if (!document) return {};
    return PDFImporter::blocks(*document, PDFImporter::Origin(bytes), options);
}

// Canned recognition: every page reads as the same lines, and calls are counted.
class CannedRecognizer : public OCRImporter::Recognizer {
public:
    explicit CannedRecognizer(std::atomic<int>& calls) : calls_(calls) {}
    std::vector<OCRImporter::Observation> recognize(const OCRImporter::GreyImage&, bool) override {
        ++calls_;
        std::vector<OCRImporter::Observation> out;
        for (int k = 0; k < 8; ++k)
            out.push_back({"Recognised words of a scanned page make up this line " + std::to_string(k),
                           {0.1, 0.9 - 0.03 * k, 0.8, 0.02}});
        return out;
    }

private:
    std::atomic<int>& calls_;
};

PDFImporter::Options recognizing(std::atomic<int>& calls) {
    return {true, [&calls] { return std::make_unique<CannedRecognizer>(calls); }};
}

TEST(PDFImporterTest, ATextDocumentBecomesBlocks) {
    TestPdf pdf;
    pdf.page(textPage("Rivers", 5), fonts);
    pdf.page(textPage("Lakes", 3), fonts);
    pdf.info("/Title", "(  The Book of Water \n)");
    auto document = PdfDocument::open(pdf.bytes());
    ASSERT_TRUE(document);
    EXPECT_EQ(PDFImporter::title(*document), "The Book of Water");
    const auto blocks = PDFImporter::blocks(*document, PDFImporter::Origin(pdf.bytes()), {});
    const Strings shown = testing::shown(blocks);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], "heading1: Rivers");
    EXPECT_TRUE(shown[1].starts_with("paragraph: The river runs down the valley to the sea line 0 The river"));
    EXPECT_EQ(shown[2], "heading1: Lakes");
    EXPECT_EQ(blocks[0].id, "b1");
}

TEST(PDFImporterTest, LockedEmptyAndBrokenDocumentsGiveNothing) {
    TestPdf pdf;
    pdf.page(textPage("Secret", 3), fonts);
    auto locked = PdfDocument::open(pdf.bytes("password"));
    ASSERT_TRUE(locked);
    EXPECT_TRUE(locked->isLocked());
    EXPECT_TRUE(PDFImporter::blocks(*locked, PDFImporter::Origin(pdf.bytes("password")), {}).empty());
    EXPECT_FALSE(PDFImporter::title(*locked));
    EXPECT_TRUE(read(Bytes{'n', 'o'}).empty());

    // The reader refuses a locked file as protected.
    const auto path = std::filesystem::temp_directory_path() / "nivlet-pdf-locked-test.pdf";
    const Bytes bytes = pdf.bytes("password");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    try {
        ReaderProcess::readHere(path, false);
        ADD_FAILURE() << "a locked PDF was read";
    } catch (const ImportError& error) {
        EXPECT_EQ(error.errorCase(), ImportError::Case::protected_);
    }
    std::filesystem::remove(path);
}

TEST(PDFImporterTest, PagesOfPicturesOrTooManyAnnotationsAreSkipped) {
    TestPdf pdf;
    pdf.page(textPage("Kept", 3), fonts);
    std::string annotations = "/Annots [";
    for (int k = 0; k < 5001; ++k) annotations += " << /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>";
    pdf.page(textPage("Crowded", 3), fonts, "[0 0 612 792]", annotations + " ]");
    annotations.erase(annotations.rfind(" <<"));
    pdf.page(textPage("Busy", 3), fonts, "[0 0 612 792]", annotations + " ]");
    auto document = PdfDocument::open(pdf.bytes());
    ASSERT_TRUE(document);
    EXPECT_FALSE(PDFImporter::skipsPage(*document, 0));
    EXPECT_TRUE(PDFImporter::skipsPage(*document, 1));
    EXPECT_FALSE(PDFImporter::skipsPage(*document, 2));  // exactly 5000

    for (const char* filter : {"DCTDecode", "DCT", "JBIG2Decode", "JPXDecode", "CCITTFaxDecode", "CCF"})
        EXPECT_TRUE(PDFImporter::isImageCodec(filter)) << filter;
    EXPECT_FALSE(PDFImporter::isImageCodec("dctdecode"));
    EXPECT_FALSE(PDFImporter::isImageCodec("FlateDecode"));
}

TEST(PDFImporterTest, OutlineEntriesAndTheirDepth) {
    TestPdf pdf;
    for (int k = 0; k < 3; ++k) pdf.page(textPage("Page " + std::to_string(k), 2), fonts);
    // A chain ten deep under one top item, each on page 1, and a blank item with a child.
    std::string child;
    for (int depth = 9; depth >= 1; --depth)
        child = pdf.object("<< /Title (Level " + std::to_string(depth) + ") /Dest [" + pdf.pageReference(1) +
                           " /Fit] " + (child.empty() ? "" : "/First " + child + " /Last " + child) + " >>");
    const std::string blankChild = pdf.object("<< /Title (Under blank) /A << /S /GoTo /D [" + pdf.pageReference(2) + " /Fit] >> >>");
    const std::string blank = pdf.object("<< /Title (   ) /Dest [" + pdf.pageReference(2) + " /Fit] /First " + blankChild +
                                         " /Last " + blankChild + " >>");
    const std::string top = pdf.object("<< /Title (Top) /Dest [" + pdf.pageReference(0) + " /Fit] /First " + child +
                                       " /Last " + child + " /Next " + blank + " >>");
    pdf.catalog("/Outlines", "<< /Type /Outlines /First " + top + " /Last " + blank + " >>");
    auto document = PdfDocument::open(pdf.bytes());
    ASSERT_TRUE(document);
    const auto entries = PDFImporter::outline(*document);
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_EQ(entries[0], (PDFOutlineEntry{"Top", 0, 0}));
    EXPECT_EQ(entries[8], (PDFOutlineEntry{"Level 8", 8, 1}));  // its child at depth 9 is not visited
    EXPECT_EQ(entries[9], (PDFOutlineEntry{"Under blank", 1, 2}));
}

TEST(PDFImporterTest, ScannedPagesAreRecognisedWhenAsked) {
    // Pages that are one big picture and no text: the line way.
    TestPdf pdf;
    const std::string image =
        pdf.stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x80");
    for (int k = 0; k < 3; ++k) pdf.page("q 612 0 0 792 0 0 cm /Im Do Q", "<< /XObject << /Im " + image + " >> >>");
    const Bytes bytes = pdf.bytes();
    std::atomic<int> calls = 0;
    EXPECT_TRUE(read(bytes).empty());
    EXPECT_TRUE(read(bytes, {false, [&calls] { return std::make_unique<CannedRecognizer>(calls); }}).empty());
    EXPECT_EQ(calls, 0);
    const Strings shown = testing::shown(read(bytes, recognizing(calls)));
    EXPECT_EQ(calls, 3);
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown[0].starts_with("paragraph: Recognised words of a scanned page")) << shown[0];

    // One scanned page among text pages: the layout way, with a fast probe and an accurate read.
    TestPdf mixed;
    const std::string picture =
        mixed.stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x80");
    mixed.page(textPage("Rivers", 20), fonts);
    mixed.page("q 612 0 0 792 0 0 cm /Im Do Q", "<< /XObject << /Im " + picture + " >> >>");
    mixed.page(textPage("Lakes", 20), fonts);
    calls = 0;
    const Strings mixedShown = testing::shown(read(mixed.bytes(), recognizing(calls)));
    EXPECT_EQ(calls, 2);
    // The recognised lines read as body text, not as headings, between the two text pages.
    Strings headings;
    for (const std::string& line : mixedShown)
        if (line.starts_with("heading")) headings.push_back(line);
    EXPECT_EQ(headings, (Strings{"heading1: Rivers", "heading1: Lakes"}));
    EXPECT_NE(std::find_if(mixedShown.begin(), mixedShown.end(),
                           [](const std::string& s) { return s.find("Recognised words") != std::string::npos; }),
              mixedShown.end());
}

TEST(PDFImporterTest, TheProbeReadsTheMiddleOfThePageFirst) {
    // A page that is one picture; the recognizer finds text in images at least `tallest` rows
    // high, and notes the rows of each image it is given at each level.
    class Scanner : public OCRImporter::Recognizer {
    public:
        explicit Scanner(int tallest) : tallest_(tallest) {}
        std::vector<OCRImporter::Observation> recognize(const OCRImporter::GreyImage& image, bool fast) override {
            (fast ? probed : read).push_back(image.height);
            std::vector<OCRImporter::Observation> out;
            for (int k = 0; image.height >= tallest_ && k < 8; ++k)
                out.push_back({"Recognised words of a scanned page make up this line " + std::to_string(k),
                               {0.1, 0.9 - 0.03 * k, 0.8, 0.02}});
            return out;
        }
        std::vector<int> probed, read;

    private:
        int tallest_;
    };
    TestPdf pdf;
    const std::string image =
        pdf.stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x80");
    pdf.page("q 612 0 0 792 0 0 cm /Im Do Q", "<< /XObject << /Im " + image + " >> >>");
    auto document = PdfDocument::open(pdf.bytes());
    ASSERT_TRUE(document);
    // Drawn 2400 rows high; its middle quarter is 600 rows.
    const struct {
        int tallest;
        std::vector<int> probed, read;
        bool recognised;
    } cases[] = {
        {1, {600}, {2400}, true},             // text in the middle: the band decides
        {601, {600, 2400}, {2400}, true},     // none there: the whole page decides, as before
        {2401, {600, 2400}, {}, false},       // no text at all: no accurate pass
    };
    for (const auto& c : cases) {
        Scanner scanner(c.tallest);
        const auto lines = PDFImporter::recognizedPage(*document, 0, scanner);
        EXPECT_EQ(scanner.probed, c.probed) << c.tallest;
        EXPECT_EQ(scanner.read, c.read) << c.tallest;
        EXPECT_EQ(lines.has_value(), c.recognised) << c.tallest;
    }
}

TEST(PDFImporterTest, RecognitionWorkers) {
    for (auto [processors, workers] : std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {8, 4}, {64, 4}})
        EXPECT_EQ(PDFImporter::ocrWorkers(processors), workers) << processors;
    EXPECT_GE(PDFImporter::activeProcessors(), 1);
}

}  // namespace
}  // namespace nivlet::pdf_importer_test
