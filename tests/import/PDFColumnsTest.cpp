// Two-column pages as journal classes set them: a title and a figure across the page, then two
// columns of justified text, a word broken by a hyphen at the end of the left column and finished
// at the top of the right one, and a note across the foot of the page.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "import/PDFImporter.h"
#include "import/PDFPageReader.h"
#include "import/TestPdf.h"

namespace nivlet::pdf_columns_test {
namespace {

using testing::TestPdf;

// Character widths of the body font, in thousandths of the size, given to the PDF as its /Widths
// so that the test knows where every line ends.
double advance(char c) {
    if (c == ' ') return 250;
    if (std::string_view("fijlrt.,:-").find(c) != std::string_view::npos) return 300;
    if (std::string_view("mwMW").find(c) != std::string_view::npos) return 780;
    if (c >= 'A' && c <= 'Z') return 680;
    return 480;
}

std::string bodyFont() {
    std::ostringstream widths;
    for (int c = 32; c <= 126; ++c) widths << ' ' << advance(char(c));
    return "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /FirstChar 32 /LastChar 126 /Widths [" +
           widths.str() + " ] >> /F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >> >> /XObject << /Im IMAGE >> >>";
}

double width(std::string_view text, double size) {
    double sum = 0;
    for (char c : text) sum += advance(c);
    return sum * size / 1000;
}

// A line at (x, y); with `justified` its word spaces stretch it to `measure` points.
std::string line(double x, double y, std::string_view text, double measure = 0, double size = 10) {
    double spacing = 0;
    const auto spaces = std::count(text.begin(), text.end(), ' ');
    if (measure > 0 && spaces > 0) spacing = (measure - width(text, size)) / double(spaces);
    std::ostringstream out;
    out << "BT /F1 " << size << " Tf " << spacing << " Tw " << x << ' ' << y << " Td (" << text << ") Tj ET\n";
    return out.str();
}

// Words set into lines of at most `measure` points, justified but for each paragraph's last line.
// Full lines end where the column ends, so the white space between two columns begins right there.
std::string column(double x, double top, double measure, const std::vector<std::string>& paragraphs) {
    std::string out;
    double y = top;
    for (const std::string& paragraph : paragraphs) {
        std::istringstream words(paragraph);
        std::string current, word;
        while (words >> word) {
            std::string longer = current.empty() ? word : current + " " + word;
            if (width(longer, 10) > measure && !current.empty()) {
                out += line(x, y, current, measure);
                y -= 12;
                current = word;
            } else {
                current = longer;
            }
        }
        out += line(x, y, current);
        y -= 12;
    }
    return out;
}

const std::vector<std::string> leftText = {
    "Rivers carry water from the hills into the valleys and down to the sea, and the towns along their banks take "
    "water for their fields and their mills from them.",
    "The survey measured every river of the country twice a year and wrote down its depth, its width and the speed "
    "of its water at every bridge along its course, so that the boats knew where the water stood low in summer and "
    "the millers knew when the floods would come. Its tables are numbered automati-"};
const std::vector<std::string> rightText = {
    "cally, one for every bridge, and they are kept in the archive of the town hall where anyone may read them.",
    "Later surveys added the temperature of the water and the fish that live in it, so that the tables now fill "
    "many books, and a reader who wants to know about one river finds it all in one place at the archive."};


// Title and figure across the page, columns from x = 50 and x = 316, each 246 points wide, with
// a gutter of 20 points; a note across the foot of the page.
Bytes twoColumnPage() {
    std::string content = "BT /F2 16 Tf 170 740 Td (Water Tables of the Rivers) Tj ET\n";
    content += "q 512 0 0 130 50 570 cm /Im Do Q\n";
    content += line(150, 552, "Figure 1: The rivers of the survey and their bridges.", 0, 9);
    content += column(50, 520, 246, leftText);
    content += column(316, 520, 246, rightText);
    content += line(50, 80, "The archive of the town hall opens every morning but Sunday and keeps the surveys of four centuries.", 0, 8);
    TestPdf pdf;
    std::string image = pdf.stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x80");
    std::string resources = bodyFont();
    resources.replace(resources.find("IMAGE"), 5, image);
    pdf.page(content, resources);
    return pdf.bytes();
}

std::vector<std::string> lineTexts(const PDFPageContent& page) {
    std::vector<std::string> out;
    for (const PDFItem& item : page.items)
        if (const PDFLine* l = item.line()) out.push_back(l->text());
    return out;
}

std::size_t indexOf(const std::vector<std::string>& lines, std::string_view start) {
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (lines[k].starts_with(start)) return k;
    ADD_FAILURE() << "no line starts with " << start;
    return lines.size();
}

TEST(PDFColumnsTest, EachColumnIsReadDownWithWhatSpansThemInPlace) {
    auto document = PdfDocument::open(twoColumnPage());
    ASSERT_TRUE(document);
    const std::vector<std::string> lines = lineTexts(PDFPageReader::read(*document, 0));
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    // Title, caption, the whole left column, the whole right column, the note.
    const std::size_t title = indexOf(lines, "Water Tables"), caption = indexOf(lines, "Figure 1:"),
                      leftFirst = indexOf(lines, "Rivers carry"), leftLast = indexOf(lines, "numbered automati-"),
                      rightFirst = indexOf(lines, "cally, one for every bridge"), rightLast = indexOf(lines, "in one place at the archive."),
                      note = indexOf(lines, "The archive of the town hall opens");
    EXPECT_LT(title, caption) << all;
    EXPECT_LT(caption, leftFirst) << all;
    EXPECT_EQ(leftLast + 1, rightFirst) << all;
    EXPECT_LT(leftFirst, leftLast) << all;
    EXPECT_LT(rightFirst, rightLast) << all;
    EXPECT_EQ(rightLast + 1, note) << all;
    EXPECT_EQ(note + 1, lines.size()) << all;
}

TEST(PDFColumnsTest, AWordBrokenAtTheColumnEndIsJoined) {
    const Bytes bytes = twoColumnPage();
    auto document = PdfDocument::open(bytes);
    ASSERT_TRUE(document);
    std::string text;
    for (const Block& block : PDFImporter::blocks(*document, PDFImporter::Origin(bytes), {})) text += block.text() + "\n";
    EXPECT_NE(text.find("Its tables are numbered automatically, one for every bridge, and they are kept"), std::string::npos) << text;
    EXPECT_NE(text.find("the towns along their banks take water for their fields"), std::string::npos) << text;
}

}  // namespace
}  // namespace nivlet::pdf_columns_test
