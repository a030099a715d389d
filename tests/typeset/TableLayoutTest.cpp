#include <gtest/gtest.h>

#include <numeric>

#include "typeset/Engine.h"
#include "typeset/SectionLayouter.h"
#include "typeset/TypesetStyle.h"

namespace nivlet::table_layout_test {
namespace {

using A = BoxText::Alignment;
using SectionLayouter::fitColumns;

TEST(TableLayoutTest, ColumnFitting) {
    struct Case {
        const char* what;
        std::vector<double> natural;
        std::vector<double> least;
        std::vector<A> alignments;
        double available;
        std::vector<double> widths;
    };
    const Case cases[] = {
        {"a narrow table stays narrow", {80, 100}, {20, 20}, {A::leading, A::leading}, 600, {80, 100}},
        {"spare goes to the text column", {200, 200}, {20, 20}, {A::leading, A::trailing}, 500, {300, 200}},
        {"spare shared by text columns", {200, 200}, {20, 20}, {A::leading, A::leading}, 500, {250, 250}},
        {"all numeric: spare shared equally", {150, 250}, {20, 20}, {A::trailing, A::trailing}, 500, {200, 300}},
        {"short columns keep their natural width", {600, 40, 50, 60}, {90, 30, 30, 30}, {A::leading, A::trailing, A::trailing, A::trailing},
         400, {250, 40, 50, 60}},
        // Floors: the widest word, never above 0.45 of the width; a column pushed below its floor
        // is raised to it and the others give up their slack.
        {"a column raised to its floor", {900, 200}, {400, 150}, {A::leading, A::leading}, 300, {165, 135}},
        {"floors above the width shrink alike", {900, 900, 900}, {400, 400, 400}, {A::leading, A::leading, A::leading}, 200,
         {200.0 / 3, 200.0 / 3, 200.0 / 3}},
        {"shared in proportion to natural widths", {300, 300, 300}, {100, 100, 100}, {A::leading, A::leading, A::leading}, 360,
         {120, 120, 120}},
        {"what is left is below the open columns' floors", {50, 400, 400}, {10, 300, 300}, {A::leading, A::leading, A::leading},
         400, {12.5, 193.75, 193.75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double> widths = fitColumns(c.natural, c.least, c.alignments, c.available);
        ASSERT_EQ(widths.size(), c.widths.size());
        for (std::size_t i = 0; i < widths.size(); ++i) EXPECT_NEAR(widths[i], c.widths[i], 1e-9) << i;
    }
}

Block table(std::vector<std::vector<std::string>> rows) {
    return Block("b1", Block::Kind::table(std::move(rows)));
}

TEST(TableLayoutTest, GridHeaderTotalsAndRows) {
    const LayoutStyle style = test::typesetStyle();
    Engine engine(style);
    const std::vector<std::vector<std::string>> rows = {
        {"Name", "Size"}, {"alpha", "12 KB"}, {"beta\ngamma", "3 KB"}, {"  total ", "15 KB"}};
    const auto set = SectionLayouter::gridTable(engine, table(rows), rows, 100, 600);
    const auto& t = style.table;
    ASSERT_EQ(set.rows.size(), 3u);
    ASSERT_EQ(set.cells.size(), 8u);
    // Header: upper case in the head face, right-aligned over a numeric column.
    EXPECT_FALSE(set.cells[0].row);
    EXPECT_EQ(set.cells[0].text.pieces[0].text, "NAME");
    EXPECT_EQ(set.cells[0].text.pieces[0].role, BoxText::Role::Kind::head);
    EXPECT_EQ(set.cells[1].text.alignment, A::trailing);
    EXPECT_EQ(set.cells[0].frame.y, 100);
    // The first body row starts below the header's content and padding; its text one pad lower.
    EXPECT_EQ(set.rows[0].y, 100 + t.header + t.pad);
    EXPECT_EQ(set.cells[2].frame.y, set.rows[0].y + t.pad);
    EXPECT_EQ(set.rows[0].height, t.row + 2 * t.pad);
    // A line break in a body cell: two lines of one paragraph, a row twice as tall.
    EXPECT_EQ(set.cells[4].text.pieces[0].text, "beta\u2028gamma");
    EXPECT_EQ(set.rows[1].height, 2 * t.row + 2 * t.pad);
    // The total row is strong throughout.
    EXPECT_TRUE(set.cells[6].text.pieces[0].marks.contains(Marks::strong));
    EXPECT_TRUE(set.cells[7].text.pieces[0].marks.contains(Marks::strong));
    EXPECT_FALSE(set.cells[2].text.pieces[0].marks.contains(Marks::strong));
    // A narrow table: natural widths, and the rows as wide as the columns and the gap.
    const double tableWidth = set.cells[1].frame.maxX();
    EXPECT_EQ(set.cells[1].frame.x, set.cells[0].frame.width + t.columnGap);
    EXPECT_EQ(set.rows[0].width, tableWidth);
    EXPECT_LT(tableWidth, 0.6 * 600);
    EXPECT_EQ(set.height, set.rows.back().maxY() - 100);
}

TEST(TableLayoutTest, GridEdgeCases) {
    const LayoutStyle style = test::typesetStyle();
    Engine engine(style);
    const std::vector<std::vector<std::string>> header = {{"One\nTwo", "B"}};
    const auto only = SectionLayouter::gridTable(engine, table(header), header, 0, 400);
    EXPECT_TRUE(only.rows.empty());
    // The header's line break stays in its text and starts a second line.
    EXPECT_EQ(only.height, 2 * style.table.header + style.table.pad);
    const std::vector<std::vector<std::string>> none;
    EXPECT_EQ(SectionLayouter::gridTable(engine, table(none), none, 0, 400).height, 0);
    // Short rows are padded: the empty cell is not listed.
    const std::vector<std::vector<std::string>> ragged = {{"a", "b"}, {"x"}};
    const auto padded = SectionLayouter::gridTable(engine, table(ragged), ragged, 0, 400);
    EXPECT_EQ(padded.cells.size(), 3u);
}

TEST(TableLayoutTest, DefinitionsAlignFirstBaselines) {
    LayoutStyle style = test::typesetStyle();
    style.table.key = test::face(".system-text@600", 11);  // a smaller key sits lower in its line
    Engine engine(style);
    const std::vector<std::vector<std::string>> rows = {
        {"Term", "Meaning"}, {"Term", "", "one", "two"}, {"", "only text"}, {"Last", "a definition long enough to wrap onto a second line of the column"}};
    const auto set = SectionLayouter::definitionsTable(engine, rows, 10, 400);
    ASSERT_EQ(set.rows.size(), 3u);
    ASSERT_EQ(set.cells.size(), 5u);
    EXPECT_EQ(set.cells[0].text.pieces[0].text, "Term");
    EXPECT_EQ(set.cells[1].text.pieces[0].text, "one \u00B7 two");
    EXPECT_EQ(set.cells[2].column, 1);  // the empty key shows only its text
    EXPECT_EQ(set.cells[2].row, 1);
    for (std::size_t i = 0; i + 1 < set.cells.size(); i += 2) {
        if (set.cells[i].column != 0) continue;
        const auto key = engine.lines(engine.attributedString(set.cells[i].text), style.table.label);
        const auto text = engine.lines(engine.attributedString(set.cells[i + 1].text), set.cells[i + 1].frame.width);
        EXPECT_NEAR(set.cells[i].frame.y + key.lines[0].baseline, set.cells[i + 1].frame.y + text.lines[0].baseline, 1e-9);
        EXPECT_EQ(std::min(set.cells[i].frame.y, set.cells[i + 1].frame.y), set.rows[(i == 0) ? 0 : 2].y);
    }
    EXPECT_EQ(set.rows[1].y, set.rows[0].maxY() + style.table.rowGap);
    EXPECT_EQ(set.cells[1].frame.x, style.table.label + style.table.gap);
    EXPECT_EQ(set.height, set.rows.back().maxY() - 10);
    EXPECT_EQ(SectionLayouter::definitionsTable(engine, {{"only header"}}, 0, 400).height, 0);
}

}  // namespace
}  // namespace nivlet::table_layout_test
