#include <gtest/gtest.h>

#include "import/PDFLineBlocks.h"
#include "import/PDFRecords.h"

namespace nivlet::pdf_line_blocks_test {
namespace {

using PDFImporter::Line;
using PDFImporter::LinePage;
using Strings = std::vector<std::string>;

LinePage lines(const Strings& texts, double size = 10) {
    LinePage out;
    for (const std::string& text : texts) out.push_back({text, size});
    return out;
}

Strings texts(const LinePage& page) {
    Strings out;
    for (const Line& line : page) out.push_back(line.text);
    return out;
}

TEST(PDFLineBlocksTest, RepeatedLinesAndPageNumbersGo) {
    std::vector<LinePage> pages;
    for (int k = 1; k <= 4; ++k)
        pages.push_back(lines({"Chapter " + std::to_string(k) + " Rivers", "Body " + std::string(k, 'a'), "More body",
                               "Inner", "Last " + std::string(k, 'a'), "Page " + std::to_string(k)}));
    const auto repeated = PDFImporter::repeatedLines(pages);
    EXPECT_TRUE(repeated.contains("chapter # rivers"));
    EXPECT_EQ(texts(PDFImporter::cleaned(pages[0], repeated)), (Strings{"Body a", "More body", "Inner", "Last a"}));

    // With two pages nothing repeats, but page numbers at the edges still go, and only there.
    const LinePage short_ = lines({"Page 3 of 10", "Text", "3/10", "inner", "middle", "12", "end", "x"});
    EXPECT_TRUE(PDFImporter::repeatedLines({short_, short_}).empty());
    EXPECT_EQ(texts(PDFImporter::cleaned(short_, {})), (Strings{"Text", "3/10", "inner", "middle", "12", "end", "x"}));

    // On five pages a key on two pages stays, on three it goes; a line of 71 characters never repeats.
    std::vector<LinePage> five;
    const std::string long71(71, 'w');
    for (int k = 0; k < 5; ++k) five.push_back(lines({k < 2 ? "Twice" : "Other " + std::string(k, 'o'), k < 3 ? "Thrice" : "No", "b", long71}));
    const auto counted = PDFImporter::repeatedLines(five);
    EXPECT_FALSE(counted.contains("twice"));
    EXPECT_TRUE(counted.contains("thrice"));
    EXPECT_FALSE(counted.contains(PDFImporter::lineKey(long71)));
}

TEST(PDFLineBlocksTest, HeadingsParagraphsAndHyphens) {
    LinePage page{{"Rivers and seas of the world", 16},
                  {"A Heading", 12},
                  {"The river ran down the well-", 10},
                  {"known valley to the estu-", 10},
                  {"ary. A well-known sight on a long day.", 10},
                  {"Ends.", 10},
                  {"Not a heading.", 12},
                  {"", 0},
                  {"Next paragraph with a Dash-", 10},
                  {"Capital after it, a line long enough", 10}};
    EXPECT_EQ(testing::shown(PDFImporter::blocks({page})),
              (Strings{"heading1: Rivers and seas of the world", "heading2: A Heading",
                       "paragraph: The river ran down the well-known valley to the estuary. A well-known sight on a long day. Ends.",
                       "paragraph: Not a heading.", "paragraph: Next paragraph with a Dash- Capital after it, a line long enough"}));
    EXPECT_TRUE(PDFImporter::blocks({lines({"", ""}), {}}).empty());
}

TEST(PDFLineBlocksTest, ShortLinesEndParagraphs) {
    // Lengths 10, 20, 30, 40: short lines are those under 28 characters.
    LinePage page = lines({"Short one.", "A line of twenty ch.", "This line has thirty chars ok.", "Forty characters in this line, it ends."});
    EXPECT_EQ(testing::shown(PDFImporter::blocks({page})),
              (Strings{"paragraph: Short one.", "paragraph: A line of twenty ch.",
                       "paragraph: This line has thirty chars ok. Forty characters in this line, it ends."}));
    EXPECT_EQ(testing::shown(PDFImporter::blocks({lines({"A short one,", "goes on."})})),
              (Strings{"paragraph: A short one, goes on."}));
}

}  // namespace
}  // namespace nivlet::pdf_line_blocks_test
