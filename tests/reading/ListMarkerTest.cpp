#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reading/ListMarker.h"
#include "reading/PlanDocuments.h"

namespace nivlet::list_marker_test {
namespace {

using Kind = Block::Kind;

Block item(std::int64_t depth, std::optional<std::int64_t> ordinal = std::nullopt,
           std::optional<bool> checked = std::nullopt) {
    Block block = test::block("b1", Kind::listItem(depth, ordinal), {Run("item")});
    block.checked = checked;
    return block;
}

TEST(ListMarkerTest, Numerals) {
    const struct {
        std::int64_t ordinal;
        std::int64_t depth;
        const char* text;
    } cases[] = {
        {1, 0, "1"},       {4000, 0, "4000"}, {-3, -1, "-3"},  {1, 1, "a"},       {26, 1, "z"},
        {27, 1, "aa"},     {28, 1, "ab"},     {52, 1, "az"},   {53, 1, "ba"},     {702, 1, "zz"},
        {703, 1, "aaa"},   {0, 1, "a"},       {-5, 1, "a"},    {1, 2, "i"},       {4, 2, "iv"},
        {9, 2, "ix"},      {14, 3, "xiv"},    {1994, 2, "mcmxciv"}, {3999, 2, "mmmcmxcix"},
        {4000, 2, "4000"}, {0, 2, "0"},       {-2, 5, "-2"},
    };
    for (const auto& c : cases) EXPECT_EQ(ListMarker::numeral(c.ordinal, c.depth), c.text) << c.ordinal << "@" << c.depth;
}

TEST(ListMarkerTest, TextDepthAndOrder) {
    const struct {
        const char* name;
        Block block;
        const char* text;
        bool ordered;
        std::int64_t depth;
    } cases[] = {
        {"bullet", item(0), "\u2022", false, 0},
        {"white bullet", item(1), "\u25E6", false, 1},
        {"square", item(2), "\u25AA", false, 2},
        {"square deeper", item(7), "\u25AA", false, 3},
        {"negative depth", item(-1), "\u2022", false, 0},
        {"decimal", item(0, 3), "3.", true, 0},
        {"letter", item(1, 3), "c.", true, 1},
        {"roman at depth 5", item(5, 3), "iii.", true, 3},
        {"paragraph", test::para("b1", "Text."), "", false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ListMarker::text(c.block), c.text) << c.name;
        EXPECT_EQ(ListMarker::isOrdered(c.block), c.ordered) << c.name;
        EXPECT_EQ(ListMarker::depth(c.block), c.depth) << c.name;
    }
}

TEST(ListMarkerTest, WidthFollowsTheWidestNumeralOfTheRun) {
    // A run of 1 to 10 at depth 0 with a deeper list inside it after 3, ended by a paragraph; then
    // a second run of 1 to 3.
    std::vector<Block> blocks;
    for (std::int64_t n = 1; n <= 10; ++n) {
        blocks.push_back(item(0, n));
        if (n == 3) {
            blocks.push_back(item(1, 1));
            blocks.push_back(item(1, 2));
        }
    }
    blocks.push_back(test::para("b99", "Between."));
    blocks.push_back(item(0, 1));
    blocks.push_back(item(0, 2));
    blocks.push_back(item(1, 1));                    // its run ends at the shallower item after it
    blocks.push_back(item(0, 3));
    blocks.push_back(item(2, 1, true));              // a task item keeps the plain column
    blocks.push_back(item(0));                       // unordered

    const double size = 16;  // plain column 24
    const double digit = 9;  // ceil(14.4 + 9 e): e = 1 → 24, e = 2 → 33
    const struct {
        std::int64_t index;
        double width;
    } cases[] = {
        {0, 33}, {2, 33}, {11, 33}, {3, 24}, {4, 24},  // the deeper list has numerals of one letter
        {13, 24}, {14, 24}, {16, 24},                   // the second run reaches only 3
        {15, 24},                                       // "a" at depth 1, stopped by the item above and below
        {17, 24}, {18, 24},                             // task item, unordered item
        {12, 0}, {-1, 0}, {19, 0},                      // paragraph, outside
    };
    for (const auto& c : cases) EXPECT_EQ(ListMarker::width(c.index, blocks, size, digit), c.width) << c.index;

    // A font whose digits are narrow keeps the plain column.
    EXPECT_EQ(ListMarker::width(0, blocks, size, 4), 24);
    // A digit wide enough widens even a run of one-digit numerals.
    EXPECT_EQ(ListMarker::width(13, blocks, size, 10.5), 25);
}

}  // namespace
}  // namespace nivlet::list_marker_test
