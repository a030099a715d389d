/*
 * Checks how large a picture or embedded figure is laid out, and how a figure page's shape is read
 * from its markup. Both size functions are given the column width and a height limit, and the
 * figure page cases depend on the aspect (height over width) that FigurePage::aspect takes from an
 * svg viewBox. The tests are tables of named rows, with the name printed on failure. Results are
 * compared with EXPECT_EQ, so a change in rounding or in the order of the arithmetic can break a
 * row.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/FigurePage.h"
#include "reading/FigureSize.h"
#include "support/RepeatedText.h"

namespace nivlet::figure_size_test {
namespace {

// Gives both addresses fixed values, so that only the two sides vary. A row that needs an asset
// without a stored file has to build its own ImageAsset.
ImageAsset stored(std::optional<double> width, std::optional<double> height) {
    return ImageAsset("https://example.org/a.png", "a.png", width, height);
}

// One scale serves both sides and is never above 1: 2000 × 1000 shrinks by 0.3 to 600 × 300, while
// 300 × 3000 is bound by the height and shrinks by 400 / 3000 to 40 × 400. Sides are then floored
// (333 × 0.6 = 199.8 gives 199) but kept at 1 or more (2 × 0.25 = 0.5 gives 1). A missing asset,
// file or side, or a side of zero or less, gives no size at all.
TEST(FigureSizeTest, ImageScaledDownToColumnAndLimit) {
    const struct {
        const char* name;
        std::optional<ImageAsset> asset;
        std::optional<Size> size;
    } cases[] = {
        {"wider than the column", stored(2000, 1000), Size{600, 300}},
        {"small images stay", stored(100, 100), Size{100, 100}},
        {"taller than the limit", stored(300, 3000), Size{40, 400}},
        {"floored", stored(1000, 333), Size{600, 199}},
        {"never below one point", stored(2400, 2), Size{600, 1}},
        {"no asset", std::nullopt, std::nullopt},
        {"no stored file", ImageAsset("https://example.org/a.png", std::nullopt, 100, 100), std::nullopt},
        {"no height", stored(100, std::nullopt), std::nullopt},
        {"zero width", stored(0, 100), std::nullopt},
        {"negative height", stored(100, -1), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(FigureSize::image(c.asset, 600, 400), c.size) << c.name;
}

// Math grows with its lines that are not blank: 52 for one and 116 for three, so 32 for each
// further line. Empty math still counts as one line. A figure page takes width × aspect, so 800 ×
// 600 gives 600 × 0.75 = 450, and 100 × 300 would give 1800 but stops at the limit of 400.
TEST(FigureSizeTest, EmbedHeights) {
    // At a width of 600 this page would be 600 × 10 / 4000 = 1.5 high, which is why its row
    // expects the least height of 20.
    const std::string flat = R"(<svg viewBox="0 0 4000 10"></svg>)";
    const struct {
        const char* name;
        Block::Embed embed;
        std::string source;
        double most;
        double height;
    } cases[] = {
        {"diagram takes the figure height", Block::Embed::mermaid, "graph TD; A-->B", 400, 240},
        {"diagram under a lower limit", Block::Embed::mermaid, "graph TD; A-->B", 200, 200},
        {"math of three lines", Block::Embed::math, "a\nb\nc", 400, 116},
        {"blank lines do not count", Block::Embed::math, "a\n \t\nb\n\nc\n", 400, 116},
        {"math under a lower limit", Block::Embed::math, "a\nb\nc", 100, 100},
        {"empty math is one line", Block::Embed::math, "", 400, 52},
        {"figure page by its aspect", Block::Embed::html, R"(<svg viewBox="0 0 800 600"></svg>)", 1000, 450},
        {"aspect capped by the limit", Block::Embed::html, R"(<svg viewBox="0 0 100 300"></svg>)", 400, 400},
        {"flat figure held at one line", Block::Embed::html, flat, 400, 20},
        {"no aspect", Block::Embed::html, "<p>Hello</p>", 400, 240},
        {"no aspect under a lower limit", Block::Embed::html, "<p>Hello</p>", 100, 100},
    };
    // The fixed arguments are the width 600, the least height 20 and the height 240, which a
    // diagram or a page without an aspect takes unless the row's limit is lower.
    for (const auto& c : cases)
        EXPECT_EQ(FigureSize::embed(c.embed, c.source, 600, 20, c.most, 240), c.height) << c.name;
}

// The viewBox must yield exactly four numbers, and the aspect is the fourth over the third, so
// "-10 5 200 100" gives 0.5. Pieces that are not numbers are dropped before the count: "0 0 x 800
// 600" still has four, and so has a value with a stray ">" in it. Spaces and commas separate
// pieces but tabs do not, although other white space is accepted around the equals sign. Sides of
// 1 and 4000 pass, while 0.5 and 4001 give no aspect.
TEST(FigureSizeTest, AspectOfTheFirstSVGViewBox) {
    const struct {
        const char* name;
        std::string html;
        std::optional<double> aspect;
    } cases[] = {
        {"spaces", R"(<svg viewBox="0 0 800 600">)", 0.75},
        {"commas", R"(<svg viewBox="0,0,800,600">)", 0.75},
        {"commas and spaces", R"(<svg viewBox="0, 0, 800, 600">)", 0.75},
        {"single quotes, other attributes, any case", R"(<p>x</p><SVG xmlns="http://www.w3.org/2000/svg" VIEWBOX = '-10 5 200 100' width="1">)", 0.5},
        {"sides at the bounds", R"(<svg viewBox="0 0 4000 1">)", 1.0 / 4000},
        {"a width of 4001", R"(<svg viewBox="0 0 4001 600">)", std::nullopt},
        {"a width of 0.5", R"(<svg viewBox="0 0 0.5 600">)", std::nullopt},
        {"five numbers", R"(<svg viewBox="0 0 800 600 1">)", std::nullopt},
        {"three numbers", R"(<svg viewBox="0 0 800">)", std::nullopt},
        {"an infinite height", R"(<svg viewBox="0 0 800 inf">)", std::nullopt},
        {"a piece that is no number is skipped", R"(<svg viewBox="0 0 x 800 600">)", 0.75},
        {"tabs do not separate", "<svg viewBox=\"0\t0\t800\t600\">", std::nullopt},
        {"an earlier svg without a viewBox is passed over", R"(<svg width="5"></svg><svg viewBox="0 0 100 50">)", 0.5},
        {"a viewBox on another element is not used", R"(<symbol viewBox="0 0 100 50"></symbol>)", std::nullopt},
        {"no svg", "<p>Hello</p>", std::nullopt},
        {"an svg word that is not a tag", R"(<svgx viewBox="0 0 100 50">)", std::nullopt},
        {"a tag name running on past svg", R"(<svg-x viewBox="0 0 100 50">)", 0.5},
        {"the first of two viewBoxes in a tag", R"(<svg viewBox="0 0 100 50" viewBox="0 0 100 100">)", 0.5},
        {"an attribute name ending in viewBox", R"(<svg data-viewBox="0 0 100 25">)", 0.25},
        {"a longer word ending in viewBox", R"(<svg myviewBox="0 0 100 50">)", std::nullopt},
        {"a viewBox only after the tag closed", R"(<svg><g viewBox="0 0 100 50"></g>)", std::nullopt},
        {"a value closed by the other quote", R"(<svg viewBox="0 0 100 50'>)", 0.5},
        {"a value running past a >", R"(<svg viewBox="0 0 100 50 >">)", 0.5},
        {"a value never closed", R"(<svg viewBox="0 0 100 50>)", std::nullopt},
        {"no equals sign", R"(<svg viewBox "0 0 100 50">)", std::nullopt},
        {"an unquoted value", R"(<svg viewBox=0 0 100 50>)", std::nullopt},
        {"white space of any kind around the equals sign", "<svg\n\tviewBox\u2003=\r\n'0 0 100 50'>", 0.5},
        {"svg starts inside an unclosed tag", R"(<svg <svg viewBox="0 0 100 50">)", 0.5},
    };
    for (const auto& c : cases) EXPECT_EQ(FigurePage::aspect(c.html), c.aspect) << c.name;
}

// Pages of a few megabytes in the shapes that make a pattern search start over from every
// svg tag; each still finds the viewBox at its end.
TEST(FigureSizeTest, AspectOnLargePages) {
    // This is the one tag with a usable viewBox in each page, and its 50 / 100 is the 0.5 expected
    // below. It has to come last, so that the search must get through all the filler first.
    const std::string svg = R"(<svg viewBox="0 0 100 50"></svg>)";
    const auto pageOf = [](std::string_view piece) { return test::filledTo(piece, std::size_t{2} << 20); };
    const struct {
        const char* name;
        std::string html;
    } cases[] = {
        {"one long line", std::string(std::size_t{2} << 20, 'x') + svg},
        {"unclosed svg starts", pageOf("<svg ") + ">" + svg},
        {"svg starts without a viewBox", pageOf("<svg width='1'></svg>") + svg},
        {"deeply nested tags", pageOf("<div>") + svg},
        {"viewBoxes without a value", pageOf("<svg viewBox= >") + svg},
    };
    for (const auto& c : cases) EXPECT_EQ(FigurePage::aspect(c.html), 0.5) << c.name;
}

}  // namespace
}  // namespace nivlet::figure_size_test
