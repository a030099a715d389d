#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "reading/SectionExtent.h"
#include "reading/SectionLayoutFixture.h"

namespace nivlet::section_layout_scrolling_test {
namespace {

using test::sampleLayout;

TEST(SectionLayoutScrollingTest, FirstLastAndTokenAtAHeight) {
    const SectionLayout layout = sampleLayout();
    EXPECT_EQ(layout.firstToken(), 0);
    EXPECT_EQ(layout.lastToken(), 10);
    EXPECT_FALSE(SectionLayout().firstToken());
    EXPECT_FALSE(SectionLayout().lastToken());

    const struct {
        double y;
        std::optional<std::int64_t> token;
    } cases[] = {
        {-10, 0},   // above the first box
        {20, 3},    // a line's bottom edge belongs to the next line
        {45, 5},    // between boxes: the image below
        {265, 6},
        {425, 10},  // past the table and into the separator, which has no tokens
        {455, 10},  // a line without words is passed over
        {1000, 10}, // below every line
    };
    for (const auto& c : cases) EXPECT_EQ(layout.tokenAtY(c.y), c.token) << c.y;
}

TEST(SectionLayoutScrollingTest, TopShowingAToken) {
    SectionLayout layout = sampleLayout();
    const SectionExtent extent{490, 200, 40, 200};
    EXPECT_EQ(extent.most(), 490);
    EXPECT_EQ(layout.top(0, extent), -40);
    EXPECT_EQ(layout.top(6, extent), 190);   // 260 − 0.35 × 200
    EXPECT_EQ(layout.top(1, extent), -40);   // 0 − 70, clamped
    EXPECT_EQ(layout.top(10, extent), 400);
    EXPECT_EQ(layout.top(42, extent), -40);  // not in the section
    // The first token is shown from the very top even when its box starts lower.
    for (SectionLayout::Line& line : layout.lines) line.rect.y += 300;
    for (SectionLayout::Line& line : layout.lines)
        for (SectionLayout::Word& word : line.words) word.rect.y += 300;
    EXPECT_EQ(layout.top(0, extent), -40);
    EXPECT_EQ(layout.top(1, extent), 230);
}

TEST(SectionLayoutScrollingTest, LineTopsAndBands) {
    const SectionLayout layout = sampleLayout();
    const struct {
        double y;
        double top;
    } tops[] = {{-5, -5}, {0, 0}, {5, 0}, {25, 20}, {45, 45}, {305, 300}, {1000, 1000}};
    for (const auto& c : tops) EXPECT_EQ(layout.lineTop(c.y), c.top) << c.y;
    EXPECT_TRUE(std::isnan(layout.lineTop(std::nan(""))));

    const struct {
        double top;
        double bottom;
        std::optional<IndexSpan> tokens;
    } bands[] = {
        {15, 270, IndexSpan{0, 7}},
        {20, 21, IndexSpan{3, 5}},       // the line above touches the band only at its edge
        {40, 50, std::nullopt},          // between boxes
        {100, 120, IndexSpan{5, 6}},     // inside the image
        {425, 460, std::nullopt},        // a separator without tokens and a line without words
        {330, 460, IndexSpan{9, 10}},    // the table, and nothing more down to 460
        {0, 1000, IndexSpan{0, 11}},
    };
    for (const auto& c : bands) EXPECT_EQ(layout.tokensBetween(c.top, c.bottom), c.tokens) << c.top;
}

TEST(SectionLayoutScrollingTest, LineIndexes) {
    const SectionLayout layout = sampleLayout();
    EXPECT_EQ(layout.lineIndexContaining(4), 1);
    EXPECT_EQ(layout.lineIndexContaining(10), 6);
    EXPECT_FALSE(layout.lineIndexContaining(5));
    EXPECT_FALSE(layout.lineIndexContaining(99));
    EXPECT_EQ(layout.lineIndexAtOrBelow(-10), 0);
    EXPECT_EQ(layout.lineIndexAtOrBelow(25), 1);
    EXPECT_EQ(layout.lineIndexAtOrBelow(45), 2);
    EXPECT_EQ(layout.lineIndexAtOrBelow(1000), 6);
    EXPECT_FALSE(SectionLayout().lineIndexAtOrBelow(0));
}

}  // namespace
}  // namespace nivlet::section_layout_scrolling_test
