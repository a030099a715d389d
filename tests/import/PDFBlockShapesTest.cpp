// Whole imports of small PDFs drawn the way office suites and TeX draw lists, grids and
// equations: a bullet list whose text stands at a tab stop far from its marker, a small grid of
// ruled cells, and a display equation between two paragraphs.

#include <gtest/gtest.h>

#include "import/PDFImporter.h"
#include "import/TestPdf.h"

namespace nivlet::pdf_block_shapes_test {
namespace {

using testing::TestPdf;

std::vector<Block> read(const Bytes& bytes) {
    auto document = PdfDocument::open(bytes);
    if (!document) return {};
    return PDFImporter::blocks(*document, PDFImporter::Origin(bytes), {});
}

std::string textLine(double x, double y, std::string_view text, const char* font = "F1", double size = 10) {
    return "BT /" + std::string(font) + " " + std::to_string(size) + " Tf " + std::to_string(x) + " " + std::to_string(y) +
           " Td (" + std::string(text) + ") Tj ET\n";
}

// Times for text; Helvetica with the Windows encoding for the bullet (code 225) and the equation.
const std::string fonts =
    "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> "
    "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> >> >>";

std::string rendered(const std::vector<Block>& blocks) {
    std::string out;
    for (const Block& block : blocks) {
        if (const auto* table = block.kind.as<Block::Kind::Table>()) {
            out += "table:";
            for (const auto& row : table->rows) {
                out += " [";
                for (const std::string& cell : row) out += cell + "|";
                out += "]";
            }
        } else if (block.kind.is<Block::Kind::ListItem>()) {
            out += "item: " + block.text();
        } else if (block.kind.is<Block::Kind::Heading>()) {
            out += "heading: " + block.text();
        } else {
            out += "text: " + block.text();
        }
        out += "\n";
    }
    return out;
}

TEST(PDFBlockShapesTest, BulletsFarFromTheirTextMakeAList) {
    // As a word processor exports a list: the bullet at the indent, the text at a tab stop
    // 2.8 sizes further, wrapped lines under the text.
    std::string content = textLine(72, 720, "The keepers of the lighthouse took these things with them on every watch:");
    const std::vector<std::vector<std::string>> items = {
        {"a lamp with oil for the whole night and a spare wick,"},
        {"a log book, in which they wrote the weather of every hour of the", "night and the ships that passed the rock,"},
        {"a whistle to call the boat in a storm."}};
    double y = 700;
    for (const auto& item : items) {
        content += "BT /F2 10 Tf 80 " + std::to_string(y) + " Td (\\225) Tj ET\n";
        for (const std::string& line : item) {
            content += textLine(108, y, line);
            y -= 12;
        }
    }
    content += textLine(72, y - 12, "Nothing else was allowed on the rock, not even a book to read at night.");
    TestPdf pdf;
    pdf.page(content, fonts);
    EXPECT_EQ(rendered(read(pdf.bytes())),
              "text: The keepers of the lighthouse took these things with them on every watch:\n"
              "item: a lamp with oil for the whole night and a spare wick,\n"
              "item: a log book, in which they wrote the weather of every hour of the night and the ships that passed the rock,\n"
              "item: a whistle to call the boat in a storm.\n"
              "text: Nothing else was allowed on the rock, not even a book to read at night.\n");
}

TEST(PDFBlockShapesTest, ASmallRuledGridIsATable) {
    // Three rows of three short cells, each row in a box of rules with room above and below its
    // text, as DocBook's revision tables are drawn: strokes across, thin filled bars down.
    std::string content = textLine(72, 720, "The heights of the tides were written down every month:");
    const std::vector<std::vector<std::string>> cells = {{"Month", "Spring", "Neap"}, {"March", "4.2", "1.9"}, {"April", "4.0", "2.1"}};
    const double top = 700, rowHeight = 30, xs[] = {72, 192, 312, 432};
    for (std::size_t r = 0; r <= cells.size(); ++r)
        content += "0.4 w 72 " + std::to_string(top - rowHeight * double(r)) + " m 432 " + std::to_string(top - rowHeight * double(r)) + " l S\n";
    for (double x : xs) content += std::to_string(x - 0.2) + " " + std::to_string(top - 90) + " 0.4 90 re f\n";
    for (std::size_t r = 0; r < cells.size(); ++r)
        for (std::size_t c = 0; c < 3; ++c) content += textLine(xs[c] + 8, top - rowHeight * double(r) - 18, cells[r][c]);
    content += textLine(72, 580, "The spring tides of March were the highest of the whole year.");
    TestPdf pdf;
    pdf.page(content, fonts);
    EXPECT_EQ(rendered(read(pdf.bytes())),
              "text: The heights of the tides were written down every month:\n"
              "table: [Month|Spring|Neap|] [March|4.2|1.9|] [April|4.0|2.1|]\n"
              "text: The spring tides of March were the highest of the whole year.\n");
}

TEST(PDFBlockShapesTest, ADisplayEquationBetweenParagraphsIsNoHeading) {
    // The equation is set in a face of its own (as TeX sets math in its math fonts), centred,
    // between two paragraphs: a line that looks apart from body text, as headings do.
    std::string content = textLine(72, 720, "The heat that flows through a wall grows with the difference of the temperatures");
    content += textLine(72, 708, "on its two sides and with the conductivity of its material, as Fourier found:");
    content += textLine(250, 684, "q = k dT / dx", "F2");
    content += textLine(90, 660, "A thick wall of stone therefore keeps a house warm for longer than a thin wall of");
    content += textLine(72, 648, "wood, and a wall of straw longer still, which is why the old farmhouses were built so.");
    TestPdf pdf;
    pdf.page(content, fonts);
    const std::string text = rendered(read(pdf.bytes()));
    EXPECT_EQ(text.find("heading:"), std::string::npos) << text;
    EXPECT_NE(text.find("q = k dT / dx"), std::string::npos) << text;
}

}  // namespace
}  // namespace nivlet::pdf_block_shapes_test
