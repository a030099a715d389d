#include <gtest/gtest.h>

#include "import/FontStyle.h"
#include "import/PDFContentScanner.h"
#include "import/TestPdf.h"
#include "platform/PdfDocument.h"

namespace nivlet::pdf_content_scanner_test {
namespace {

using testing::TestPdf;

// Scans the first page of a PDF made of one page with the given content and resources.
PDFContentScanner scanned(TestPdf& pdf, const std::string& content, const std::string& resources) {
    pdf.page(content, resources);
    auto document = PdfDocument::open(pdf.bytes());
    EXPECT_TRUE(document);
    PDFContentScanner scanner;
    scanner.scan(*document, 0);
    return scanner;
}

PDFContentScanner scanned(const std::string& content, const std::string& resources = TestPdf::standardFonts({{"F1", "Helvetica"}})) {
    TestPdf pdf;
    return scanned(pdf, content, resources);
}

TEST(FontStyleTest, ReadsStylesFromBaseFontNames) {
    struct Case {
        const char* fontName;
        const char* name;
        const char* family;
        bool mono, bold, italic;
    };
    const Case cases[] = {
        {"ABCDEF+Helvetica-BoldOblique", "Helvetica-BoldOblique", "Helvetica", false, true, true},
        {"ABCDE+Times", "ABCDE+Times", "ABCDE+Times", false, false, false},
        {"Palatino-It", "Palatino-It", "Palatino", false, false, true},
        {"Times-Roman", "Times-Roman", "Times", false, false, false},
        {"CMBX12", "CMBX12", "CMBX12", false, true, false},
        {"SourceCodePro", "SourceCodePro", "SourceCodePro", true, false, false},
        {"Arial,BoldItalic", "Arial,BoldItalic", "Arial", false, true, true},
        {"Minion-Bd", "Minion-Bd", "Minion", false, true, false},
        {"", "", "", false, false, false},
    };
    for (const Case& c : cases) {
        FontStyle style(c.fontName);
        EXPECT_EQ(style.name, c.name) << c.fontName;
        EXPECT_EQ(style.family, c.family) << c.fontName;
        EXPECT_EQ(style.mono, c.mono) << c.fontName;
        EXPECT_EQ(style.bold, c.bold) << c.fontName;
        EXPECT_EQ(style.italic, c.italic) << c.fontName;
    }
}

TEST(PDFContentScannerTest, LargeAdjustmentsOfATJArrayBecomeBlanks) {
    auto wide = scanned("BT /F1 10 Tf 100 700 Td [(A) -250 (B)] TJ ET");
    ASSERT_EQ(wide.shows.size(), 1u);
    EXPECT_EQ(wide.shows[0].text, "A B");
    EXPECT_EQ(wide.shows[0].count, 2);
    // Two glyphs of the default width 500 and the adjustment: (0.5 + 0.25 + 0.5) × 10.
    EXPECT_DOUBLE_EQ(wide.shows[0].end.x - wide.shows[0].start.x, 12.5);

    auto narrow = scanned("BT /F1 10 Tf 100 700 Td [(A) -150 (B)] TJ ET");
    ASSERT_EQ(narrow.shows.size(), 1u);
    EXPECT_EQ(narrow.shows[0].text, "AB");
    EXPECT_DOUBLE_EQ(narrow.shows[0].end.x - narrow.shows[0].start.x, 11.5);
}

TEST(PDFContentScannerTest, TwoByteFontsCountCodesAndGiveNoText) {
    TestPdf pdf;
    std::string descendant = pdf.object("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Foo /DW 1000 /W [1 [500 600] 10 20 700] >>");
    std::string resources = "<< /Font << /F1 << /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding /Identity-H /DescendantFonts [" +
                            descendant + "] >> >> >>";
    auto s = scanned(pdf, "BT /F1 10 Tf 0 0 Td <000100020003000A> Tj ET", resources);
    ASSERT_EQ(s.shows.size(), 1u);
    EXPECT_FALSE(s.shows[0].text);
    EXPECT_EQ(s.shows[0].count, 4);
    ASSERT_EQ(s.fonts.size(), 1u);
    EXPECT_TRUE(s.fonts[0].twoByte);
    EXPECT_EQ(s.fonts[0].widths.at(1), 500);
    EXPECT_EQ(s.fonts[0].widths.at(2), 600);
    EXPECT_EQ(s.fonts[0].widths.at(15), 700);
    EXPECT_FALSE(s.fonts[0].widths.count(3));
    // 500 + 600 + 1000 (default) + 700, in thousandths of the size 10.
    EXPECT_DOUBLE_EQ(s.shows[0].end.x, 28);
    EXPECT_DOUBLE_EQ(s.shows[0].size, 10);
}

TEST(PDFContentScannerTest, FollowsTextStateAndMatrices) {
    // A byte outside printable ASCII: no text, but the glyphs count and advance.
    auto binary = scanned("BT /F1 10 Tf (a\\001b) Tj ET");
    ASSERT_EQ(binary.shows.size(), 1u);
    EXPECT_FALSE(binary.shows[0].text);
    EXPECT_EQ(binary.shows[0].count, 3);

    // Tz 50 halves the advance; Ts 3 raises start and end.
    auto scaled = scanned("BT /F1 10 Tf 50 Tz 3 Ts (AB) Tj ET");
    ASSERT_EQ(scaled.shows.size(), 1u);
    EXPECT_DOUBLE_EQ(scaled.shows[0].end.x, 5);
    EXPECT_DOUBLE_EQ(scaled.shows[0].start.y, 3);
    EXPECT_DOUBLE_EQ(scaled.shows[0].end.y, 3);

    // q … Q restores font and spacing but not the text position.
    auto restored = scanned("BT /F1 10 Tf q /F1 20 Tf 5 Tc (A) Tj Q (B) Tj ET");
    ASSERT_EQ(restored.shows.size(), 2u);
    EXPECT_DOUBLE_EQ(restored.shows[1].size, 10);
    EXPECT_DOUBLE_EQ(restored.shows[1].start.x, 15);  // 20 × 0.5 + 5 from the first show
    EXPECT_DOUBLE_EQ(restored.shows[1].end.x, 20);

    // Before any font, or with a font that is not a resource: nothing, and no advance.
    auto fontless = scanned("BT (A) Tj /F9 10 Tf (B) Tj /F1 10 Tf (C) Tj ET");
    ASSERT_EQ(fontless.shows.size(), 1u);
    EXPECT_EQ(fontless.shows[0].text, "C");
    EXPECT_DOUBLE_EQ(fontless.shows[0].start.x, 0);

    // A scaled matrix scales the effective size.
    auto matrix = scanned("2 0 0 2 0 0 cm BT /F1 10 Tf 1 0 0 1 100 200 Tm (A) Tj ET");
    ASSERT_EQ(matrix.shows.size(), 1u);
    EXPECT_DOUBLE_EQ(matrix.shows[0].size, 20);
    EXPECT_DOUBLE_EQ(matrix.shows[0].start.x, 200);
    EXPECT_DOUBLE_EQ(matrix.shows[0].start.y, 400);
}

TEST(PDFContentScannerTest, ReadsFontDictionaries) {
    TestPdf pdf;
    std::string descriptor = pdf.object("<< /Type /FontDescriptor /FontName /Plain /Flags 262144 /ItalicAngle -12 /MissingWidth 333 >>");
    std::string type3 = pdf.object("<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FirstChar 65 /Widths [50] >>");
    std::string resources = "<< /Font << /F1 << /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Plain /FirstChar 32 /Widths [250 /x 400] "
                            "/FontDescriptor " + descriptor + " >> /F3 " + type3 + " >> >>";
    auto s = scanned(pdf, "BT /F1 10 Tf (A) Tj /F3 10 Tf (A) Tj ET", resources);
    ASSERT_EQ(s.fonts.size(), 2u);
    const auto& plain = s.fonts[0];
    EXPECT_EQ(plain.name, "Plain");
    EXPECT_TRUE(plain.bold);    // force-bold flag
    EXPECT_TRUE(plain.italic);  // italic angle
    EXPECT_FALSE(plain.mono);
    EXPECT_EQ(plain.widths.at(32), 250);
    EXPECT_FALSE(plain.widths.count(33));
    EXPECT_EQ(plain.widths.at(34), 400);
    EXPECT_EQ(plain.defaultWidth, 333);
    // Type3: 50 glyph units × 0.01 × size 10.
    ASSERT_EQ(s.shows.size(), 2u);
    EXPECT_DOUBLE_EQ(s.shows[1].end.x - s.shows[1].start.x, 5);
}

// The fixed-pitch flag (bit 1 of /Flags) holds only where the font's own widths agree: Apache FOP
// flags its proportional DejaVuSans fixed-pitch.
TEST(PDFContentScannerTest, FixedPitchFlagHoldsOnlyWhereTheWidthsAgree) {
    TestPdf pdf;
    const std::string flagged = pdf.object("<< /Type /FontDescriptor /FontName /Flagged /Flags 33 /ItalicAngle 0 >>");
    auto simple = [&](const char* name, const char* widths) {
        return std::string("<< /Type /Font /Subtype /TrueType /BaseFont /") + name + " /FirstChar 32 /Widths [" + widths +
               "] /FontDescriptor " + flagged + " >>";
    };
    // A Type0 font as FOP writes it: CID widths in "W", the flag in the descendant's descriptor.
    auto composite = [&](const char* widths) {
        return "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+DejaVuSans /Encoding /Identity-H /DescendantFonts [<< /Type /Font "
               "/Subtype /CIDFontType2 /BaseFont /ABCDEF+DejaVuSans /W [" +
               std::string(widths) + "] /FontDescriptor " + flagged + " >>] >>";
    };
    const std::string resources = "<< /Font << /F1 " + simple("Proportional", "318 401 460 838 636 950 780 275") + " /F2 " +
                                  simple("Fixed", "602 602 602 602 602 0 602 602") + " /F3 " + simple("Bare", "") + " /F4 " +
                                  composite("3 [318 401 460 838 636 950 780 275]") + " /F5 " + composite("3 10 602") + " >> >>";
    auto s = scanned(pdf, "BT /F1 10 Tf (A) Tj /F2 10 Tf (A) Tj /F3 10 Tf (A) Tj /F4 10 Tf <0003> Tj /F5 10 Tf <0003> Tj ET", resources);
    ASSERT_EQ(s.fonts.size(), 5u);
    EXPECT_FALSE(s.fonts[0].mono);  // widths that vary contradict the flag
    EXPECT_TRUE(s.fonts[1].mono);   // one width for every glyph that takes room
    EXPECT_TRUE(s.fonts[2].mono);   // no widths: the flag alone
    EXPECT_FALSE(s.fonts[3].mono);
    EXPECT_TRUE(s.fonts[4].mono);
}

TEST(PDFContentScannerTest, FormsNestSixDeepAndNeverReenterThemselves) {
    TestPdf pdf;
    // Seven forms, each drawing an image and a show, the first six drawing the next.
    std::string image = pdf.stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\xff");
    std::string inner;
    for (int level = 7; level >= 1; --level) {
        std::string draw = inner.empty() ? "" : " /Next Do";
        std::string xobjects = "/Im " + image + (inner.empty() ? "" : " /Next " + inner);
        inner = pdf.stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << " + xobjects +
                               " >> /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>",
                           "q 10 0 0 10 0 0 cm /Im Do Q BT /F1 10 Tf (L" + std::to_string(level) + ") Tj ET" + draw);
    }
    auto s = scanned(pdf, "/Top Do", "<< /XObject << /Top " + inner + " >> >>");
    EXPECT_EQ(s.shows.size(), 6u);
    EXPECT_EQ(s.images.size(), 6u);
    EXPECT_EQ(s.shows.back().text, "L6");

    // A form that draws itself is entered once.
    TestPdf loop;
    std::string form = loop.stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "/Me Do /Me Do");
    // Its resources point at itself through the page's resources, which forms inherit.
    auto looped = scanned(loop, "/Me Do", "<< /XObject << /Me " + form + " >> >>");
    EXPECT_TRUE(looped.shows.empty());
}

TEST(PDFContentScannerTest, FormMatrixAndResourcesFallBack) {
    TestPdf pdf;
    // A 5-element matrix is identity; a form without resources uses its own dictionary.
    std::string form = pdf.stream("/Type /XObject /Subtype /Form /Matrix [2 0 0 2 0] /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >>",
                                  "BT /F1 10 Tf 5 5 Td (x) Tj ET");
    auto s = scanned(pdf, "/Fm Do", "<< /XObject << /Fm " + form + " >> >>");
    ASSERT_EQ(s.shows.size(), 1u);
    EXPECT_DOUBLE_EQ(s.shows[0].start.x, 5);
    EXPECT_TRUE(s.fonts[0].mono);
}

TEST(PDFContentScannerTest, HostileContentIsBounded) {
    // Operators past the page's budget are not looked at; saved states past their bound are not kept.
    std::string many;
    for (int i = 0; i < 5000; ++i) many += "q ";
    many += "BT /F1 10 Tf (A) Tj ET";
    for (int i = 0; i < 5000; ++i) many += " Q";
    auto s = scanned(many);
    EXPECT_EQ(s.shows.size(), 1u);

    // Invisible text is marked as such.
    auto hidden = scanned("BT /F1 10 Tf 3 Tr (A) Tj 0 Tr (B) Tj ET");
    ASSERT_EQ(hidden.shows.size(), 2u);
    EXPECT_TRUE(hidden.shows[0].invisible);
    EXPECT_FALSE(hidden.shows[1].invisible);
}

}  // namespace
}  // namespace nivlet::pdf_content_scanner_test
