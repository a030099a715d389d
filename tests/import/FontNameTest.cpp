#include <gtest/gtest.h>

#include <algorithm>

#include "import/FontStyle.h"
#include "import/PDFImporter.h"
#include "import/PDFRecords.h"
#include "import/TestPdf.h"
#include "platform/PdfDocument.h"

namespace nivlet::font_name_test {
namespace {

// Font names as Word documents (with spaces) and PDF files (PostScript names with subset tags
// and style suffixes, TeX's compact names) write them.
TEST(FontNameTest, MonospacedNamesAndLookAlikes) {
    struct Case {
        const char* name;
        bool mono;
    };
    const Case cases[] = {
        // Monospaced.
        {"Source Code Pro", true},
        {"SourceCodePro-Regular", true},
        {"ABCDEF+SourceCodePro-Bold", true},
        {"Fira Code", true},
        {"FiraCode-Retina", true},
        {"DejaVu Sans Mono", true},
        {"DejaVuSansMono-BoldOblique", true},
        {"Liberation Mono", true},
        {"SF Mono", true},
        {"SFMono-Regular", true},
        {"LMMono10-Regular", true},
        {"LMMonoLt10-Bold", true},
        {"NimbusMonoPS-Regular", true},
        {"NimbusMonL-Regu", true},
        {"Courier", true},
        {"Courier New", true},
        {"CourierNewPS-BoldMT", true},
        {"couriernew", true},
        {"Consolas", true},
        {"Lucida Console", true},
        {"LucidaConsole", true},
        {"Menlo-Regular", true},
        {"Monaco", true},
        {"Inconsolata", true},
        {"Lucida Sans Typewriter", true},
        {"CMUTypewriter-Regular", true},
        {"TeXGyreCursor-Regular", true},
        {"Fixedsys", true},
        {"Monospace821BT-Roman", true},
        {"Letter Gothic Std", true},
        {"cmtt10", true},
        {"CMTT12", true},
        {"cmsltt10", true},
        {"SFTT1000", true},
        {"ABCDEF+SFTT1000", true},
        {"t1xtt", true},
        {"ABCDEF+t1xtt", true},
        {"txbtt", true},
        // Proportional, with "code" or "mono" inside another word, or like a typewriter name.
        {"Arial Unicode MS", false},
        {"ArialUnicodeMS", false},
        {"ABCDEF+ArialUnicodeMS-Bold", false},
        {"Lucida Sans Unicode", false},
        {"LucidaSansUnicode", false},
        {"Liberation Sans Unicode MS", false},
        {"Monotype Corsiva", false},
        {"MonotypeCorsiva", false},
        {"Encode Sans", false},
        {"Liberation Sans", false},
        {"Times New Roman", false},
        {"Helvetica-Bold", false},
        {"cmr10", false},
        {"SFRM1000", false},
        {"t1xr", false},
        {"Bitter", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isMonospaceFontName(c.name), c.mono) << c.name;
        EXPECT_EQ(FontStyle(c.name).mono, c.mono) << c.name;
    }
}

// The blocks of a one-page PDF; its fonts are named, not embedded, as a PDF may leave them.
std::vector<std::string> pdfBlocks(const std::string& content, const std::string& fontName) {
    testing::TestPdf pdf;
    pdf.page(content, testing::TestPdf::standardFonts({{"F1", "Times-Roman"}, {"F2", "Times-Bold"}, {"F3", fontName.c_str()}}));
    const Bytes bytes = pdf.bytes();
    auto document = PdfDocument::open(bytes);
    if (!document) return {};
    return testing::shown(PDFImporter::blocks(*document, PDFImporter::Origin(bytes), {}));
}

std::string linesIn(const std::string& font, double size, double top, std::initializer_list<const char*> lines) {
    std::string content;
    for (const char* line : lines) {
        content += "BT /" + font + " " + std::to_string(size) + " Tf 72 " + std::to_string(top) + " Td (" + line + ") Tj ET ";
        top -= size * 1.2;
    }
    return content;
}

// Lines in the font named, under a paragraph of body text: a paragraph, or code when the font is
// monospaced. (A document set wholly in one monospaced font says nothing about code.)
TEST(FontNameTest, PDFPagesInLookAlikeAndMonospacedFonts) {
    const std::string page =
        linesIn("F1", 10, 760, {"The keeper writes in the book of the harbour every evening before",
                                "the lamp is lit, whatever the weather has been that day, and he",
                                "signs each page with the date, the wind and the state of the sea",
                                "as he saw it from the tower at the end of the northern breakwater",
                                "where the light has stood for more than a hundred years now."}) +
        linesIn("F3", 10, 690,
                {"The harbour keeps a record of every tide since the new pier",
                 "was built, and each entry gives the time, the height and the",
                 "keeper who read the gauge on the east wall of the basin."});
    struct Case {
        const char* font;
        bool mono;
    };
    for (const Case& c : {Case{"Arial", false}, Case{"ArialUnicodeMS", false}, Case{"ABCDEF+ArialUnicodeMS", false},
                          Case{"LucidaSansUnicode", false}, Case{"MonotypeCorsiva", false},
                          Case{"SourceCodePro-Regular", true}, Case{"FiraCode-Regular", true},
                          Case{"DejaVuSansMono", true}, Case{"Courier", true}, Case{"ABCDEF+t1xtt", true}}) {
        const std::vector<std::string> blocks = pdfBlocks(page, c.font);
        ASSERT_FALSE(blocks.empty()) << c.font;
        EXPECT_TRUE(blocks[0].starts_with("paragraph: The keeper writes")) << c.font << ": " << blocks[0];
        const auto code = std::find_if(blocks.begin(), blocks.end(), [](const std::string& b) { return b.starts_with("code: "); });
        if (c.mono) {
            ASSERT_EQ(blocks.size(), 2u) << c.font << ": " << ::testing::PrintToString(blocks);
            EXPECT_TRUE(blocks[1].starts_with("code: The harbour keeps")) << c.font << ": " << blocks[1];
        } else {
            EXPECT_EQ(code, blocks.end()) << c.font << ": " << ::testing::PrintToString(blocks);
        }
    }
}

// A guide's shell commands in TeX's typewriter font, between paragraphs of body text.
TEST(FontNameTest, TypewriterCommandsBetweenParagraphsAreCode) {
    const std::string content =
        linesIn("F2", 16, 740, {"Installing"}) +
        linesIn("F1", 10, 710, {"Fetch the sources of the program and build them with the usual",
                                "tools of the system, then install the result as shown here:"}) +
        linesIn("F3", 10, 680, {"$ ./configure --prefix=/usr", "$ make install"}) +
        linesIn("F1", 10, 650, {"The program is then found on the search path of every user",
                                "of the machine, with its manual pages beside it."});
    const std::vector<std::string> blocks = pdfBlocks(content, "ABCDEF+t1xtt");
    ASSERT_EQ(blocks.size(), 4u) << ::testing::PrintToString(blocks);
    EXPECT_EQ(blocks[0], "heading1: Installing");
    EXPECT_TRUE(blocks[1].starts_with("paragraph: Fetch the sources")) << blocks[1];
    EXPECT_EQ(blocks[2], "code: $ ./configure --prefix=/usr\n$ make install");
    EXPECT_TRUE(blocks[3].starts_with("paragraph: The program is then found")) << blocks[3];
}

}  // namespace
}  // namespace nivlet::font_name_test
