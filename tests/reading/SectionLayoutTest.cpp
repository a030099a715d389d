/*
 * Checks the geometric questions a typeset section answers: which box, line or rectangle belongs
 * to a token, which rectangles cover a range or a sentence, and which word or card lies at a
 * point. The tests run on the shared sample layout, whose coordinates are listed in its header.
 * Text is found through lines and words, while images and tables are found through their boxes, so
 * most cases sit where the two meet. The last test covers equality and hashing of whole layouts.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "reading/SectionLayoutFixture.h"
#include "reading/WordRange.h"

namespace nivlet::section_layout_test {
namespace {

using test::sampleLayout;
using Hit = SectionLayout::Hit;

TEST(SectionLayoutTest, LookupsByBlockAndToken) {
    const SectionLayout layout = sampleLayout();
    // Stops the test before the next line reads through an absent box.
    ASSERT_TRUE(layout.boxOf(3));
    EXPECT_EQ(layout.boxOf(3)->blockID, "b4");
    EXPECT_FALSE(layout.boxOf(9));
    EXPECT_EQ(layout.boxContaining(7)->block, 2);
    // Token 11 is one past the section's last token.
    EXPECT_FALSE(layout.boxContaining(11));
    EXPECT_FALSE(layout.boxContaining(-1));
    EXPECT_EQ(layout.lineContaining(4)->rect.minY(), 20);
    EXPECT_FALSE(layout.lineContaining(5));  // a card has no line

    EXPECT_EQ(layout.rect(1), Rect(60, 0, 50, 20));
    EXPECT_EQ(layout.rect(5), Rect(50, 50, 200, 200));   // the picture
    EXPECT_EQ(layout.rect(9), Rect(0, 330, 300, 90));    // a table without media: its frame
    EXPECT_EQ(layout.rect(9, 1), Rect(0, 390, 300, 30));
    // The table has two body rows, 0 and 1, so row 2 falls back to the whole table.
    EXPECT_EQ(layout.rect(9, 2), Rect(0, 330, 300, 90));
    EXPECT_EQ(layout.rect(1, 0), Rect(60, 0, 50, 20));  // a word ignores the row
    EXPECT_FALSE(layout.rect(42));
}

TEST(SectionLayoutTest, RectanglesOfRanges) {
    const SectionLayout layout = sampleLayout();
    // Words next to each other on a line share one rectangle that includes the gap: tokens 1 and 2
    // span 60 to 200, so the width is 140. A row counts when the range is that table alone; in a
    // wider range the table is whole. The separator between tokens 9 and 10 is covered as well,
    // although it has no token of its own.
    const struct {
        const char* name;
        std::int64_t first;
        std::int64_t last;
        std::optional<std::int64_t> row;
        std::vector<Rect> rects;
    } cases[] = {
        {"across a paragraph's last line, an image and the next paragraph", 4, 6, std::nullopt,
         {Rect(90, 20, 60, 20), Rect(50, 50, 200, 200), Rect(0, 260, 70, 20)}},
        {"part of a line, at full line height", 1, 2, std::nullopt, {Rect(60, 0, 140, 20)}},
        {"two lines", 2, 3, std::nullopt, {Rect(120, 0, 80, 20), Rect(0, 20, 80, 20)}},
        {"a table row", 9, 9, 1, {Rect(0, 390, 300, 30)}},
        {"a row out of range", 9, 9, 5, {Rect(0, 330, 300, 90)}},
        {"an image with a row", 5, 5, 0, {Rect(50, 50, 200, 200)}},
        {"a table and a separator inside a wider range are whole", 8, 10, 0,
         {Rect(0, 300, 50, 20), Rect(0, 330, 300, 90), Rect(0, 430, 300, 10), Rect(0, 470, 40, 20)}},
        {"out of order", 3, 2, std::nullopt, {}},
        {"outside the section", 20, 30, std::nullopt, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(layout.rects(c.first, c.last, c.row), c.rects) << c.name;

    // The fourth argument is the row, so this range covers the first body row, just below the
    // header.
    EXPECT_EQ(layout.rects(WordRange(9, 9, "", 0, std::nullopt)), std::vector<Rect>{Rect(0, 360, 300, 30)});

    EXPECT_EQ(layout.rectsOfSentence(2),
              (std::vector<Rect>{Rect(0, 260, 70, 20), Rect(0, 280, 60, 20), Rect(0, 300, 50, 20)}));
    // The second rectangle ends at 80 because the next word on that line, token 4, belongs to
    // sentence 1.
    EXPECT_EQ(layout.rectsOfSentence(0), (std::vector<Rect>{Rect(0, 0, 200, 20), Rect(0, 20, 80, 20)}));
    EXPECT_TRUE(layout.rectsOfSentence(99).empty());
}

TEST(SectionLayoutTest, WordUnderAndNearestAPoint) {
    const SectionLayout layout = sampleLayout();
    // The nearest word is found in two steps: the closest line that has words, then the closest
    // word on it. At y 150 the lines ending at 40 and starting at 260 are both 110 away, and the
    // upper one wins. At x 55 two words are both 5 away, and the left one wins. Being on a word is
    // stricter, as its right and bottom edges are outside it.
    const struct {
        const char* name;
        Point point;
        std::optional<std::int64_t> word;
        std::optional<std::int64_t> nearest;
    } cases[] = {
        {"on a word", {65, 10}, 1, 1},
        {"on a word's left edge", {60, 5}, 1, 1},
        {"on a word's right edge", {110, 5}, std::nullopt, 1},  // 0 from t1, 10 from t2
        {"between words, a tie goes left", {55, 10}, std::nullopt, 0},
        {"between words, nearer the right", {57, 10}, std::nullopt, 1},
        {"past the line's last word", {290, 25}, std::nullopt, 4},
        {"on a line's bottom edge: under it the next line, nearest both (the upper)", {10, 20}, 3, 0},
        {"above the first line", {10, -50}, std::nullopt, 0},
        {"below the last line", {10, 1000}, std::nullopt, 10},
        {"equally far from two lines: the upper", {10, 150}, std::nullopt, 3},
        {"in an image, nearer the line above", {100, 100}, std::nullopt, 4},
        {"on a line without words", {10, 455}, std::nullopt, 10},
        {"in the table", {10, 340}, std::nullopt, 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(layout.word(c.point), c.word) << c.name;
        EXPECT_EQ(layout.nearestWord(c.point), c.nearest) << c.name;
    }
    // A layout without lines has no word to offer, not even a nearest one.
    EXPECT_FALSE(SectionLayout().word({0, 0}));
    EXPECT_FALSE(SectionLayout().nearestWord({0, 0}));
}

TEST(SectionLayoutTest, CardHits) {
    const SectionLayout layout = sampleLayout();
    // A card is hit anywhere in its frame, so a point beside the picture still finds the image.
    // Top edges are inside and right edges outside: y 360 is row 0 and no longer the header, and x
    // 300 misses the table. Separators and paragraphs give no hit.
    const struct {
        const char* name;
        Point point;
        std::optional<Hit> hit;
    } cases[] = {
        {"a body row", {10, 395}, Hit{9, 1}},
        {"the first body row", {10, 360}, Hit{9, 0}},
        {"the header", {10, 340}, Hit{9, std::nullopt}},
        {"an image, outside its picture", {10, 100}, Hit{5, std::nullopt}},
        {"a separator", {10, 435}, std::nullopt},
        {"a paragraph", {10, 10}, std::nullopt},
        {"the table's right edge", {300, 395}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(layout.card(c.point), c.hit) << c.name;
}

TEST(SectionLayoutTest, RecordsCompareAndHashByValue) {
    const SectionLayout layout = sampleLayout();
    SectionLayout flipped = layout;
    // The same rectangle written from its other corner.
    flipped.boxes[0].frame = Rect(300, 40, -300, -40);
    EXPECT_EQ(flipped, layout);
    EXPECT_EQ(std::hash<SectionLayout>{}(flipped), std::hash<SectionLayout>{}(layout));
    SectionLayout moved = layout;
    // A shift of one point in a single word, nested inside a line, has to show in both the
    // comparison and the hash.
    moved.lines[3].words[0].rect.x += 1;
    EXPECT_NE(moved, layout);
    EXPECT_NE(std::hash<SectionLayout>{}(moved), std::hash<SectionLayout>{}(layout));
}

}  // namespace
}  // namespace nivlet::section_layout_test
