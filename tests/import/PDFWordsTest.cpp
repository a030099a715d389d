// Whole imports of small PDFs drawn the way real typesetters draw them, where words used to be
// lost or run together: a reference mark whose run holds the space after it, an aligned listing
// that the text layer cuts at its wide gaps, running heads of chapters too short to repeat them
// often, a line made tall by a font of tall metrics above a wrapped line, subscript letters, and a
// grid drawn behind text.

#include <gtest/gtest.h>

#include "import/PDFImporter.h"
#include "import/PDFRecords.h"
#include "import/TestPdf.h"

namespace nivlet::pdf_words_test {
namespace {

using testing::TestPdf;

std::vector<Block> read(const Bytes& bytes) {
    auto document = PdfDocument::open(bytes);
    if (!document) return {};
    return PDFImporter::blocks(*document, PDFImporter::Origin(bytes), {});
}

std::string pdfString(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// Times for text, Courier for code, both with their real widths so that shows end where the text
// layer sees them end; F3 is a typewriter font with Courier's widths whose descriptor claims tall
// metrics, as some code fonts do.
std::string fonts() {
    std::string courier;
    for (int c = 32; c <= 126; ++c) courier += " 600";
    return "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> "
           "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Courier /FirstChar 32 /LastChar 126 /Widths [" +
           courier + " ] >> "
           "/F3 << /Type /Font /Subtype /Type1 /BaseFont /TallMono /FirstChar 32 /LastChar 126 /Widths [" + courier +
           " ] /FontDescriptor << /Type /FontDescriptor /FontName /TallMono /Flags 33 /FontBBox [-23 -1250 715 1000] "
           "/ItalicAngle 0 /Ascent 1000 /Descent -1250 /CapHeight 562 /StemV 51 >> >> >> >>";
}

std::string textLine(double x, double y, std::string_view text, double size = 10) {
    return "BT /F1 " + std::to_string(size) + " Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" +
           pdfString(text) + ") Tj ET\n";
}

// Lines of a paragraph from the top of the text block down, 12 points apart.
std::string paragraph(double top, const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t k = 0; k < lines.size(); ++k) out += textLine(72, top - 12 * double(k), lines[k]);
    return out;
}

std::vector<std::string> filler(int count) {
    std::vector<std::string> out;
    for (int k = 0; k < count; ++k)
        out.push_back("Water runs from the hills into the valley and down to the sea in line " + std::to_string(k) + ",");
    return out;
}

const Block* blockHolding(const std::vector<Block>& blocks, std::string_view text) {
    for (const Block& block : blocks)
        if (block.text().find(text) != std::string::npos) return &block;
    return nullptr;
}

std::string allText(const std::vector<Block>& blocks) {
    std::string out;
    for (const Block& block : blocks) out += block.text() + "\n";
    return out;
}

TEST(PDFWordsTest, TheSpaceAfterAReferenceMarkStays) {
    // As TeX draws it: the mark is a show of its own in a small font, raised; the text layer
    // gives the space after it to the mark's run ("1 "), and the note sits at the page foot.
    std::string content = paragraph(700, filler(6));
    content += textLine(72, 628, "and the naval survey.");
    // "and the naval survey." is 84.98 points wide in Times at 10 points: the mark touches the
    // full stop, and a word space separates it from the next word.
    content += "BT /F1 7 Tf 157 632 Td (1) Tj ET\n";
    content += textLine(163, 628, "The survey mapped every bay of the");
    content += paragraph(616, {"coast with its depths, its rocks and its tides, and every harbour with its",
                               "piers; the charts it drew are used to this day by the boats of the coast."});
    content += "BT /F1 8 Tf 72 90 Td (1) Tj ET\n" + textLine(80, 87, "A survey by the navy of the whole coast, made in ten years.", 8);
    TestPdf pdf;
    pdf.page(content, fonts());
    const auto blocks = read(pdf.bytes());
    const std::string text = allText(blocks);
    EXPECT_NE(text.find("naval survey. The survey mapped"), std::string::npos) << text;
    EXPECT_NE(text.find("Note: A survey by the navy"), std::string::npos) << text;
}

TEST(PDFWordsTest, AnAlignedListingStaysOneCodeBlock) {
    // One show per listing line with a wide gap after the field name, as TeX's verbatim draws a
    // BibTeX entry; the text layer cuts each line at that gap into two.
    std::string content = paragraph(700, {"In publications, please refer to this manual as shown in the entry below,",
                                          "which gives its author, its title and its year:"});
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"author", "[({Kurt) -600 (Hornik) -600 (and) -600 (the) -600 (Core) -600 (Team},)]"},
        {"title", "[({{The) -600 (River) -600 (FAQ}},)]"},
        {"year", "[({2022},)]"}};
    content += "BT /F2 10 Tf 72 664 Td (@Misc{,) Tj ET\n";
    double y = 652;
    for (const auto& [name, value] : fields) {
        const int pad = 4200 + 600 * int(6 - name.size());
        content += "BT /F2 10 Tf 84 " + std::to_string(y) + " Td [(" + name + ") -" + std::to_string(pad) + " (=) -600 " +
                   value.substr(1, value.size() - 2) + "] TJ ET\n";
        y -= 12;
    }
    content += "BT /F2 10 Tf 72 " + std::to_string(y) + " Td (}) Tj ET\n";
    content += paragraph(y - 24, {"Everything else should be quite plain and easy to read for everyone who",
                                  "uses the manual, whether at home or at work."});
    TestPdf pdf;
    pdf.page(content, fonts());
    const auto blocks = read(pdf.bytes());
    const Block* listing = blockHolding(blocks, "@Misc{,");
    ASSERT_TRUE(listing) << allText(blocks);
    EXPECT_TRUE(listing->kind.is<Block::Kind::Code>()) << allText(blocks);
    for (std::string_view part : {"author ", "= {Kurt Hornik and the Core Team},", "title ", "= {{The River FAQ}},", "year ", "= {2022},"})
        EXPECT_NE(listing->text().find(part), std::string::npos) << part << "\n" << allText(blocks);
}

TEST(PDFWordsTest, RunningHeadsOfShortChaptersAreDropped) {
    // Chapters of four pages carry their head on three pages; chapter 3 has two pages, so its
    // head shows once, right where a sentence runs on from the page before.
    const std::vector<std::pair<int, std::string>> chapters = {{1, "Rivers"}, {2, "Lakes"}, {3, "Emacs"}, {4, "Seas"}};
    TestPdf pdf;
    int folio = 1;
    for (const auto& [number, title] : chapters) {
        const int length = number == 3 ? 2 : 4;
        for (int k = 0; k < length; ++k, ++folio) {
            std::string content;
            double top = 700;
            if (k == 0) {
                content += textLine(72, 690, std::to_string(number) + " " + title, 20);
                top = 650;
            } else {
                content += textLine(72, 740, "Chapter " + std::to_string(number) + ": " + title) +
                           textLine(530, 740, std::to_string(folio));
            }
            std::vector<std::string> lines = filler(number == 3 ? 10 : 40);
            if (number == 3 && k == 0) lines.back() = "and this is how the tools of the editor integrate";
            if (number == 3 && k == 1) lines.front() = "with the language, line by line, as the reader works on.";
            content += paragraph(top, lines);
            pdf.page(content, fonts());
        }
    }
    const auto blocks = read(pdf.bytes());
    const std::string text = allText(blocks);
    EXPECT_EQ(text.find("Chapter 3: Emacs"), std::string::npos) << text;
    EXPECT_EQ(text.find("Chapter 1: Rivers"), std::string::npos) << text;
    EXPECT_NE(text.find("editor integrate with the language"), std::string::npos) << text;
}

TEST(PDFWordsTest, ALineMadeTallDoesNotTakeTheWrappedLineBelowIt) {
    // A code span in a font whose metrics reach far below the baseline makes its line's frame
    // twice as tall as its text; the line below, which goes on with the wrapped sentence, lies
    // within that frame.
    std::string content = paragraph(700, filler(3));
    content += "BT /F1 10 Tf 72 664 Td (The call takes the name ) Tj /F3 10 Tf (frame_count) Tj /F1 10 Tf "
               "( and then, as its second part, one more with an) Tj ET\n";
    content += paragraph(651, {"integer argument: the number of frames to skip before the first one that is",
                               "shown, which must not be negative, and which is zero by default."});
    TestPdf pdf;
    pdf.page(content, fonts());
    const std::string text = allText(read(pdf.bytes()));
    EXPECT_NE(text.find("one more with an integer argument: the number"), std::string::npos) << text;
    EXPECT_EQ(text.find("aninteger"), std::string::npos) << text;
}

TEST(PDFWordsTest, SubscriptLettersStayInTheirWords) {
    // "err(d_i, d_i+1)": each subscript is a show of its own, smaller and lowered; a "1" raised
    // after a full stop is a note's marker all the same.
    std::string content = paragraph(700, filler(4));
    content += "BT /F1 10 Tf 72 652 Td (The error err\\(d) Tj ET BT /F1 7 Tf 131.41 650 Td (i) Tj ET "
               "BT /F1 10 Tf 133.36 652 Td (, d) Tj ET BT /F1 7 Tf 143.36 650 Td (i+1) Tj ET "
               "BT /F1 10 Tf 152.75 652 Td (\\) of two neighbours is the gap between their counts.) Tj ET "
               "BT /F1 7 Tf 359.94 656 Td (1) Tj ET\n";
    content += paragraph(640, {"Each count is rounded before the gap is taken, so that counts which differ by",
                               "less than one bird give no gap at all."});
    content += "BT /F1 8 Tf 72 90 Td (1) Tj ET" + textLine(80, 87, "The counts of one morning.", 8);
    TestPdf pdf;
    pdf.page(content, fonts());
    const std::string text = allText(read(pdf.bytes()));
    EXPECT_NE(text.find("err(di, di+1) of two"), std::string::npos) << text;
    EXPECT_NE(text.find("their counts. Each count"), std::string::npos) << text;
}

TEST(PDFWordsTest, AGridDrawnBehindTextLeavesTheText) {
    // A slide whose squared background is drawn as rules every 24 points; its lines of text run
    // across them.
    std::string content;
    for (double x = 36; x <= 576; x += 24) content += std::to_string(x) + " 36 m " + std::to_string(x) + " 756 l ";
    for (double y = 36; y <= 756; y += 24) content += "36 " + std::to_string(y) + " m 576 " + std::to_string(y) + " l ";
    content += "0.5 w S\n";
    content += paragraph(700, {"Choose the layer that lies underneath the others, and draw on it first.",
                               "Every layer above it hides what it covers, so the order of the layers",
                               "decides what the reader sees at the end, whatever was drawn before."});
    content += paragraph(640, filler(6));
    TestPdf pdf;
    pdf.page(content, fonts());
    const auto blocks = read(pdf.bytes());
    const std::string text = allText(blocks);
    for (const Block& block : blocks) EXPECT_FALSE(block.kind.is<Block::Kind::Table>()) << text;
    EXPECT_NE(text.find("Choose the layer that lies underneath the others"), std::string::npos) << text;
}

}  // namespace
}  // namespace nivlet::pdf_words_test
