/*
 * Checks the steps that stand in for a block which is not read as running text, and the pins that
 * tell a reader where a word belongs. InlineFrame::steps turns a single block and a reading rate
 * into timed steps, and running text must give none. Pins of lists, callouts and quotes come from
 * a ReadingPlan instead, because they depend on the neighbouring blocks or on a label in the text.
 * Times follow from the rate: at 300 a word takes 60 / 300 = 0.2 s.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlanDocuments.h"
#include "reading/InlineFrame.h"
#include "reading/ReadingFrames.h"

namespace nivlet::inline_frame_test {
namespace {

using Kind = Block::Kind;
using Style = InlineFrame::Style;
using test::block;
using test::documentOf;

Block withText(Kind kind, std::string text) { return block("b1", std::move(kind), {nivlet::Run(std::move(text))}); }

// Keeps only the pins, in step order, so a test can compare the numbering without spelling out
// words and times.
std::vector<std::string> pins(const std::vector<InlineFrame>& steps) {
    std::vector<std::string> out;
    for (const auto& s : steps) out.push_back(s.pin);
    return out;
}

// Kind alone does not decide this: code and tables do give steps in the tests below. Here the code
// is a listing, the first table's cells are short data, and the second has its long text in the
// header, which is not read as a row.
TEST(InlineFrame, BlocksReadAsRunningTextHaveNoSteps) {
    const std::vector<Block> blocks{
        withText(Kind::paragraph(), "Text."),
        withText(Kind::heading(1), "Title"),
        withText(Kind::quote(), "Said once."),
        withText(Kind::quote(), "Tip: save often"),
        withText(Kind::listItem(0), "Item"),
        withText(Kind::code(), "a\nb\nc"),  // a listing, not a command
        block("b1", Kind::table({{"Name", "Size"}, {"a", "12 KB"}})),  // data
        block("b1", Kind::table({{"Term", std::string(50, 'm')}})),   // prose, but only a header
        block("b1", Kind::separator()),
    };
    for (const Block& b : blocks) EXPECT_TRUE(InlineFrame::steps(b, 300).empty()) << b.text();
}

TEST(InlineFrame, LabelsStandForBlocksWithoutWords) {
    // A label is a single entry in words even when it contains spaces, has an empty pin and lasts
    // 0.9 s. The html case passes a rate of 900 and expects the same 0.9, so the time must not
    // follow the rate.
    const auto label = [](std::string word) { return InlineFrame{{std::move(word)}, 0, {}, "", Style::label, 0.9}; };
    EXPECT_EQ(InlineFrame::steps(block("b1", Kind::embed(Block::Embed::mermaid)), 300),
              std::vector<InlineFrame>{label("Diagram")});
    EXPECT_EQ(InlineFrame::steps(block("b1", Kind::embed(Block::Embed::math)), 300),
              std::vector<InlineFrame>{label("Math")});
    EXPECT_EQ(InlineFrame::steps(block("b1", Kind::embed(Block::Embed::html)), 900),
              std::vector<InlineFrame>{label("Figure")});
    EXPECT_EQ(InlineFrame::steps(block("b1", Kind::image("")), 300),
              std::vector<InlineFrame>{label("Image · no description")});
    EXPECT_EQ(InlineFrame::steps(block("b1", Kind::image("A cat")), 300),
              std::vector<InlineFrame>{label("Image · A cat")});
}

TEST(InlineFrame, CommandsGoLineByLine) {
    const auto one = InlineFrame::steps(withText(Kind::code("bash"), "ls"), 300);
    ASSERT_EQ(one.size(), 1u);
    // One word's 0.2 s × 1.3 is the 0.26 s named here, and the step is held at no less than 0.4 s.
    // With only one line, the pin is the language without a count.
    EXPECT_EQ(one[0], (InlineFrame{{"ls"}, 0, {}, "bash", Style::whole, 0.4}));  // 0.26 s, raised

    const std::string line60(45, 'x');  // the longest line a command may have is 48 characters
    const auto two = InlineFrame::steps(withText(Kind::code("bash"), " cd /tmp \n" + line60), 300);
    EXPECT_EQ(pins(two), (std::vector<std::string>{"bash · 1 of 2", "bash · 2 of 2"}));
    // The spaces around the command are trimmed, but the one inside stays: the whole line is a
    // single entry in words.
    EXPECT_EQ(two[0].words, std::vector<std::string>{"cd /tmp"});
    // Six characters count as a word, so 45 make 7.5 words, and 7.5 × 0.2 × 1.3 = 1.95 s, well
    // above the 0.4 s floor.
    EXPECT_NEAR(two[1].seconds, 45.0 / 6 * 0.2 * 1.3, 1e-12);

    // A blank line is skipped and not counted; no language reads "Code", an empty one stays empty.
    EXPECT_EQ(pins(InlineFrame::steps(withText(Kind::code(), " \t\nmake"), 300)), std::vector<std::string>{"Code"});
    EXPECT_EQ(pins(InlineFrame::steps(withText(Kind::code(""), "make\nrun"), 300)),
              (std::vector<std::string>{" · 1 of 2", " · 2 of 2"}));
    // Once its blank line is skipped nothing is left, so the block gives no steps, not even one
    // with the language as its pin.
    EXPECT_TRUE(InlineFrame::steps(withText(Kind::code("sh"), "\n"), 300).empty());
}

TEST(InlineFrame, ProseTableRowsAreReadAsFrames) {
    // This long cell is what makes the table prose. With short cells only, like "12 KB" in the
    // first test, a table gives no steps.
    const std::string prose = "grows quickly when the season is long and warm enough.";
    const auto steps = InlineFrame::steps(
        block("b1", Kind::table({{"Item", "Note"}, {"Revenue", prose}, {"Costs", "fell"}, {"Margin"}})), 300);
    ASSERT_FALSE(steps.empty());
    // The expected frames come from the same text, rate and sentence floor passed straight to
    // ReadingFrames, so this test follows changes in the frame rules and checks only that a row
    // adds its pin and style.
    const auto firstRow = ReadingFrames::framesForText(prose, 300, InlineFrame::sentenceEndFloor);
    // The extra step is "fell" from the second row. "Margin" has no cell after its first and adds
    // no step, yet it still counts in the "of 3" of the pins.
    ASSERT_EQ(steps.size(), firstRow.size() + 1);  // the last row has no text to read
    for (std::size_t k = 0; k < firstRow.size(); ++k) {
        EXPECT_EQ(steps[k].pin, "Revenue · 1 of 3");
        EXPECT_EQ(steps[k].words, firstRow[k].words);
        EXPECT_EQ(steps[k].head, firstRow[k].head);
        EXPECT_EQ(steps[k].seconds, firstRow[k].seconds);
        EXPECT_EQ(steps[k].style, Style::frame);
    }
    EXPECT_EQ(steps.back().pin, "Costs · 2 of 3");
    EXPECT_EQ(steps.back().words, std::vector<std::string>{"fell"});
    EXPECT_DOUBLE_EQ(steps.back().seconds, 0.5);  // ends the text, so its sentence: 0.2 × 2.5

    // The cells after the first are joined with " · ", which the plan reads as a word of its own.
    const auto joined = InlineFrame::steps(
        block("b1", Kind::table({{"A", "B", "C"}, {"Row", std::string(45, 'w'), "end"}})), 300);
    ASSERT_EQ(joined.size(), 2u);
    EXPECT_EQ(joined[0].words, std::vector<std::string>{std::string(45, 'w')});
    EXPECT_EQ(joined[1].words, (std::vector<std::string>{"\u00B7", "end"}));
}

TEST(InlineFrame, BlankCellsAreNotJoined) {
    // A joiner beside a blank cell would be read as a word of its own: a step showing only "·".
    const std::string long45(45, 'w');
    // Rows are numbered before the empty ones drop out: "Blank" and "Dot" show nothing, but the
    // total stays 5 and "Late" is still row 4. Its blank middle cell is left out together with its
    // joiner, so "fell" stands alone.
    const auto steps = InlineFrame::steps(block("b1", Kind::table({{"A", "B", "C"},
                                                                   {"Both", long45, "end"},
                                                                   {"Gap", long45, ""},
                                                                   {"Blank", "", " \t"},
                                                                   {"Late", "", "fell"},
                                                                   {"Dot", "\u00B7"}})),
                                          300);
    std::vector<std::pair<std::string, std::vector<std::string>>> shown;
    for (const auto& s : steps) shown.emplace_back(s.pin, s.words);
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected{
        {"Both · 1 of 5", {long45}},
        {"Both · 1 of 5", {"\u00B7", "end"}},
        {"Gap · 2 of 5", {long45}},
        {"Late · 4 of 5", {"fell"}},
    };
    EXPECT_EQ(shown, expected);
}

TEST(InlineFrame, PinsOfListsCalloutsAndQuotes) {
    std::vector<Block> blocks{test::para("p", "Before.")};
    // The third item is nested one level deeper, which must neither start a new count nor leave it
    // out of the total.
    for (int i = 1; i <= 5; ++i) blocks.push_back(block("l" + std::to_string(i), Kind::listItem(i == 3 ? 1 : 0), {nivlet::Run("item")}));
    blocks.push_back(block("n1", Kind::listItem(0, 1), {nivlet::Run("first")}));  // directly after: the same list
    blocks.push_back(test::para("q0", "Between."));
    blocks.push_back(block("n2", Kind::listItem(0, 3), {nivlet::Run("three")}));
    blocks.push_back(block("n3", Kind::listItem(0, 4), {nivlet::Run("Speed: how fast")}));
    blocks.push_back(block("c", Kind::quote(), {nivlet::Run("Tip: save often")}));
    blocks.push_back(block("q", Kind::quote(), {nivlet::Run("Said once.")}));
    const ReadingPlan plan(documentOf(blocks));
    // Looks up the pin at the block's first token. The result of tokensOf is dereferenced
    // unchecked, so the id must belong to a block of the plan that has tokens.
    const auto pinOf = [&](const std::string& id) { return plan.pin(plan.tokens[plan.tokensOf(id)->lower]); };
    EXPECT_EQ(pinOf("p"), "");
    // Five bullets and the numbered item right after them make one run of six. The paragraph
    // "Between." ends it, so the next two items count from 1 again.
    EXPECT_EQ(pinOf("l3"), "List · 3 of 6");
    EXPECT_EQ(pinOf("n1"), "1. · 6 of 6");
    // The number before the dot is the item's own, 3, while "1 of 2" is its place in the run. In
    // the next item the label "Speed" takes the place of the number 4.
    EXPECT_EQ(pinOf("n2"), "3. · 1 of 2");
    EXPECT_EQ(pinOf("n3"), "Speed · 2 of 2");
    EXPECT_EQ(pinOf("c"), "Tip");
    EXPECT_EQ(pinOf("q"), "Quote");
}

TEST(InlineFrame, PinnedLabelFrames) {
    // Tokens are numbered through the whole document: the callout has 0 to 2, the list item 3 to 6
    // and the paragraph 7 to 9. The ranges below rely on this, so changing a text here shifts
    // them.
    const ReadingPlan plan(documentOf({
        block("c", Kind::quote(), {nivlet::Run("Tip: save often")}),
        block("i", Kind::listItem(0), {nivlet::Run("Reading speed: how fast")}),
        test::para("p", "Tip: save often"),
    }));
    // The upper end is exclusive: frame(3, 5) covers tokens 3 and 4, "Reading" and "speed:". A
    // frame counts as a pinned label only if none of its tokens lies outside the label.
    const auto frame = [&](std::int64_t from, std::int64_t to) { return ReadingFrame{{from, to}, from, ReadingFrame::Reason::word}; };
    EXPECT_TRUE(plan.isPinnedLabel(frame(0, 1)));    // "Tip:"
    EXPECT_FALSE(plan.isPinnedLabel(frame(0, 2)));   // reaches "save"
    EXPECT_FALSE(plan.isPinnedLabel(frame(1, 2)));
    EXPECT_TRUE(plan.isPinnedLabel(frame(3, 5)));    // "Reading speed:"
    EXPECT_FALSE(plan.isPinnedLabel(frame(5, 6)));
    EXPECT_TRUE(plan.isPinnedLabel(frame(3, 3)));    // no tokens at all
    EXPECT_FALSE(plan.isPinnedLabel(frame(7, 8)));   // a paragraph has no label
    // The frames of the callout: its label is a frame of its own.
    const auto frames = ReadingFrames::frames(plan, *plan.tokensOf("c"));
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(plan.isPinnedLabel(frames.front()));
    EXPECT_FALSE(plan.isPinnedLabel(frames.back()));
}

}  // namespace
}  // namespace nivlet::inline_frame_test
