/*
 * Checks the scroll range of one section, the tests for being at its ends, and the offset that
 * brings the words being read back into view.
 */
#include <gtest/gtest.h>

#include <optional>

#include "reading/SectionExtent.h"

namespace nivlet::section_extent_test {
namespace {

TEST(SectionExtentTest, ShortSectionCannotScroll) {
    // The end would be 300 + 200 − 800 = −300, above the top at −40, so it is raised to −40. Both
    // limits then meet, and a clamped offset is at the top and at the end at once.
    const SectionExtent extent{300, 800, 40, 200};
    EXPECT_EQ(extent.least(), -40);
    EXPECT_EQ(extent.most(), -40);
    for (double offset : {-100.0, -40.0, 0.0, 500.0}) {
        EXPECT_EQ(extent.clamped(offset), -40) << offset;
        EXPECT_TRUE(extent.atTop(extent.clamped(offset)));
        EXPECT_TRUE(extent.atEnd(extent.clamped(offset)));
    }
}

TEST(SectionExtentTest, ClampEdgesAndReadingLine) {
    const SectionExtent extent{3000, 800, 40, 200};
    EXPECT_EQ(extent.most(), 2400);
    // Both end tests allow half a point: −39.5 still counts as the top, −39.4 doesn't. They also
    // hold for offsets beyond the limits.
    const struct {
        double offset;
        double clamped;
        bool atTop;
        bool atEnd;
    } cases[] = {
        {-100, -40, true, false},     {-39.5, -39.5, true, false},  {-39.4, -39.4, false, false},
        {1000, 1000, false, false},   {2399.5, 2399.5, false, true}, {2399.4, 2399.4, false, false},
        {3000, 2400, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extent.clamped(c.offset), c.clamped) << c.offset;
        EXPECT_EQ(extent.atTop(c.offset), c.atTop) << c.offset;
        EXPECT_EQ(extent.atEnd(c.offset), c.atEnd) << c.offset;
    }
    // The reading line lies 0.35 of the viewport below the offset: 100 + 0.35 × 800 = 380.
    EXPECT_EQ(extent.line(100), 380);
}

TEST(SectionExtentTest, FollowingTheWordsRead) {
    const SectionExtent extent{3000, 800, 40, 200};
    // The target puts the words' top on the reading line, 1000 − 280 = 720, and is then clamped.
    // No target means stay: the words are well in view, or the move is too small, as 10 points is
    // here while 25 is enough.
    const struct {
        const char* name;
        double top;
        double bottom;
        double from;
        std::optional<double> target;
    } cases[] = {
        {"below the viewport's end", 1000, 1020, 0, 720},
        {"well inside the viewport", 1000, 1020, 700, std::nullopt},
        {"too near the top", 715, 735, 710, 435},
        {"near the top of the section, the scroll too short", 10, 30, -30, std::nullopt},  // target −40
        {"near the top of the section, a scroll of 25", 10, 30, -15, -40},
        {"bottom just inside the limit", 400, 760, 0, std::nullopt},
        {"bottom past it", 400, 760.5, 0, 120},
        {"past the bottom, the scroll too short", 290, 1100, 0, std::nullopt},  // target 10
        {"the target is clamped to the end", 2990, 3000, 2000, 2400},
    };
    for (const auto& c : cases) EXPECT_EQ(extent.following(c.top, c.bottom, c.from), c.target) << c.name;
}

}  // namespace
}  // namespace nivlet::section_extent_test
