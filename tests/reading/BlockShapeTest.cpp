#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "reading/BlockShape.h"
#include "reading/PlanDocuments.h"
#include "reading/TableGrid.h"

namespace nivlet::block_shape_test {
namespace {

using test::block;
using Kind = Block::Kind;
using Rows = std::vector<std::vector<std::string>>;

Block withText(Kind kind, std::string text) { return block("b1", std::move(kind), {nivlet::Run(std::move(text))}); }

TEST(BlockShapeTest, ShapeOfEachKind) {
    const std::string line48(48, 'x');
    const struct {
        const char* name;
        Block block;
        BlockShape shape;
    } cases[] = {
        {"paragraph", withText(Kind::paragraph(), "Text."), BlockShape::Prose{}},
        {"heading", withText(Kind::heading(2), "Title"), BlockShape::Heading{}},
        {"list item with a label", withText(Kind::listItem(0), "Speed: how fast it goes"),
         BlockShape::ListItem{"Speed", 7}},
        {"list item without one", withText(Kind::listItem(0), "Plain item"), BlockShape::ListItem{}},
        {"short code is a command", withText(Kind::code(), "ls -la"), BlockShape::Command{}},
        {"two lines of 48 characters", withText(Kind::code(), line48 + "\n" + line48), BlockShape::Command{}},
        {"a line of 49 characters", withText(Kind::code(), line48 + "y"), BlockShape::Code{}},
        {"48 characters counted as the reader sees them",
         withText(Kind::code(), std::string(47, 'x') + "e\u0301"), BlockShape::Command{}},
        {"three short lines", withText(Kind::code(), "a\nb\nc"), BlockShape::Code{}},
        {"a trailing line feed makes an empty last line", withText(Kind::code(), "a\nb\n"), BlockShape::Code{}},
        {"image", block("b1", Kind::image("alt")), BlockShape::Image{}},
        {"math", block("b1", Kind::embed(Block::Embed::math)), BlockShape::Embed{Block::Embed::math}},
        {"separator", block("b1", Kind::separator()), BlockShape::Separator{}},
        {"quote", withText(Kind::quote(), "Notes from the field"), BlockShape::Quote{}},
        {"callout", withText(Kind::quote(), "NOTE remember this"), BlockShape::Callout{"Note", 5}},
        {"prose table", block("b1", Kind::table({{"Term", "Meaning"}, {"a", std::string(41, 'm')}})),
         BlockShape::ProseTable{}},
        {"data table", block("b1", Kind::table({{"Name", "Size"}, {"a", "12 KB"}})), BlockShape::DataTable{}},
    };
    for (const auto& c : cases) EXPECT_EQ(BlockShape(c.block), c.shape) << c.name;
}

TEST(BlockShapeTest, ListItemLabels) {
    const std::string label32 = "abcdefghij abcdefghij abcdefghij";  // 32 characters, 3 words
    const struct {
        std::string text;
        std::optional<BlockShape::ItemLabel> label;
    } cases[] = {
        {"Speed: how fast it goes", BlockShape::ItemLabel{"Speed", 7}},
        {"  Top speed :   fast", BlockShape::ItemLabel{"Top speed", 16}},
        {"Speed:fast", std::nullopt},
        {"Speed:\tfast", std::nullopt},
        {"e.g.: this", std::nullopt},
        {": lead", std::nullopt},
        {"Label:", std::nullopt},
        {"Label:   ", std::nullopt},
        {"one two three four five: x", BlockShape::ItemLabel{"one two three four five", 25}},
        {"one two three four five six: x", std::nullopt},
        {label32 + ": x", BlockShape::ItemLabel{label32, 34}},
        {label32 + "k: x", std::nullopt},
        {"Caf\u00E9: x", BlockShape::ItemLabel{"Caf\u00E9", 6}},
        {"No colon here", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(BlockShape::itemLabel(c.text), c.label) << c.text;
}

TEST(BlockShapeTest, Callouts) {
    const struct {
        const char* text;
        std::optional<BlockShape::Callout> callout;
    } cases[] = {
        {"Tip: save often", BlockShape::Callout{"Tip", 5}},
        {"Tip.", BlockShape::Callout{"Tip", 4}},
        {"warning:: x", BlockShape::Callout{"Warning", 8}},
        {"Important \u00A0 read", BlockShape::Callout{"Important", 12}},
        {"CAUTION", BlockShape::Callout{"Caution", 7}},
        {"Tipping point", std::nullopt},
        {"Note2 x", std::nullopt},
        {" Note: leading space", std::nullopt},
        {"A note: inside", std::nullopt},
    };
    for (const auto& c : cases) {
        const BlockShape shape(withText(Kind::quote(), c.text));
        if (c.callout) EXPECT_EQ(shape, BlockShape(*c.callout)) << c.text;
        else EXPECT_EQ(shape, BlockShape(BlockShape::Quote{})) << c.text;
    }
}

TEST(BlockShapeTest, ProseTables) {
    const std::string long41(41, 'p'), long40(40, 'p');
    EXPECT_TRUE(BlockShape::isProseTable(Rows{{"a", "b"}, {"x", long41}}));
    EXPECT_FALSE(BlockShape::isProseTable(Rows{{"a", "b"}, {"x", long40}}));
    EXPECT_FALSE(BlockShape::isProseTable(Rows{{"a", long41}, {"x", "y"}}));  // the header is not looked at
    EXPECT_FALSE(BlockShape::isProseTable(Rows{{"a", "b"}, {"x", long41, "y", "z"}}));  // four cells: data
    EXPECT_TRUE(BlockShape::isProseTable(Rows{{"a", "b", "c"}, {"x", long41, "z"}}));
    EXPECT_FALSE(BlockShape::isProseTable(Rows{}));
    EXPECT_TRUE(BlockShape::hasProseCell(Rows{{long41}}));
}

TEST(BlockShapeTest, NumericColumnsAndTotalRows) {
    const struct {
        const char* name;
        Rows rows;
        std::vector<bool> numeric;
    } cases[] = {
        {"sizes with an empty cell", {{"Name", "Size"}, {"a", "12 KB"}, {"b", ""}, {"c", "3.5%"}}, {false, true}},
        {"a minus sign is not a number", {{"Delta"}, {"\u22125"}, {"-5"}}, {false}},
        {"all body cells empty", {{"A", "B"}, {"x", " "}, {"y"}}, {false, false}},
        {"header only", {{"A", "B"}}, {false, false}},
        {"units and currencies", {{"Cost", "Time", "Mem"}, {"$1,200.50", "40 ms", "2gb"}, {"\u20AC3", "2h", "512 B"}},
         {true, true, true}},
        {"text after the unit", {{"Time"}, {"40 ms later"}}, {false}},
        {"an exponent", {{"N"}, {"1e5"}}, {false}},
        {"cells past the header are ignored", {{"A"}, {"1", "x"}}, {true}},
        {"a long run of digits before a letter", {{"N"}, {std::string(5'000, '1') + "x"}}, {false}},
        {"no rows", {}, {}},
        {"an empty header", {{}}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(TableGrid::numericColumns(c.rows), c.numeric) << c.name;

    EXPECT_TRUE(TableGrid::isTotal({"Total", "42"}));
    EXPECT_TRUE(TableGrid::isTotal({" total "}));
    EXPECT_TRUE(TableGrid::isTotal({"TOTAL"}));
    EXPECT_FALSE(TableGrid::isTotal({"Totals"}));
    EXPECT_FALSE(TableGrid::isTotal({"Grand total"}));
    EXPECT_FALSE(TableGrid::isTotal({}));
}

TEST(BlockShapeTest, EmbedLabels) {
    EXPECT_EQ(embedLabel(Block::Embed::mermaid), "Diagram");
    EXPECT_EQ(embedLabel(Block::Embed::math), "Math");
    EXPECT_EQ(embedLabel(Block::Embed::html), "Figure");
}

}  // namespace
}  // namespace nivlet::block_shape_test
