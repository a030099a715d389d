#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "reading/BlockShape.h"
#include "reading/BoxText.h"
#include "reading/PlanDocuments.h"
#include "reading/ReadingPlan.h"

namespace nivlet::box_text_test {
namespace {

using Kind = Block::Kind;
using Role = BoxText::Role;
using Piece = BoxText::Piece;
using LabelStyle = BoxText::LabelStyle;
using Marks_ = std::map<std::int64_t, std::string>;

const Role body(Role::Kind::body);
const Role key(Role::Kind::key);
const Role label(Role::Kind::label);

Piece word(std::string text, std::int64_t token, Marks marks = {}, Role role = body) {
    return Piece(std::move(text), role, marks, token);
}
Piece space(Marks marks = {}, Role role = body) { return Piece(" ", role, marks, std::nullopt); }
Piece lineBreak() { return Piece("\u2028", body, {}, std::nullopt); }
Piece mark(std::string text, bool heavy) { return Piece(std::move(text), Role::mark(heavy), {}, std::nullopt); }

ReadingPlan planOf(Block block) { return ReadingPlan(test::documentOf({std::move(block)})); }

IndexSpan all(const ReadingPlan& plan) { return {0, static_cast<std::int64_t>(plan.tokens.size())}; }

BoxText plainBox(const ReadingPlan& plan, const Marks_& marks = {}) {
    return BoxText(plan, all(plan), body, 0, std::nullopt, marks);
}

TEST(BoxTextTest, GapsBecomeOneSpaceOrOneLineBreak) {
    const ReadingPlan plan = planOf(test::para("b1", "one  two\tthree\u00A0four\r\nfive\u2029six seven\n\neight"));
    const BoxText text = plainBox(plan);
    EXPECT_EQ(text.pieces, (std::vector<Piece>{word("one", 0), space(), word("two", 1), space(), word("three", 2),
                                               space(), word("four", 3), lineBreak(), word("five", 4), lineBreak(),
                                               word("six", 5), space(), word("seven", 6), lineBreak(),
                                               word("eight", 7)}));
    EXPECT_EQ(text.line, std::nullopt);
    EXPECT_EQ(text.alignment, BoxText::Alignment::leading);
}

TEST(BoxTextTest, WordsSplitByTheirMarks) {
    const Marks strong = Marks::strong;
    const ReadingPlan plan = planOf(test::block(
        "b1", Kind::paragraph(),
        {nivlet::Run("stro", strong), nivlet::Run("ng plain ", {}), nivlet::Run("bold", strong), nivlet::Run(" ", strong),
         nivlet::Run("more", strong),
         nivlet::Run(" end.", {})}));
    const BoxText text = plainBox(plan);
    EXPECT_EQ(text.pieces, (std::vector<Piece>{word("stro", 0, strong), word("ng", 0), space(), word("plain", 1),
                                               space(), word("bold", 2, strong), space(strong),
                                               word("more", 3, strong), space(), word("end.", 4)}));
    const std::map<std::int64_t, Text::Range> ranges = text.tokenRanges();
    EXPECT_EQ(ranges.at(0), (Text::Range{0, 6}));  // one range over both pieces of "strong"
    EXPECT_EQ(ranges.at(1), (Text::Range{7, 5}));
    EXPECT_EQ(ranges.at(4), (Text::Range{23, 4}));
    EXPECT_EQ(ranges.size(), 5u);
}

TEST(BoxTextTest, TokenRangesCountUTF16) {
    const ReadingPlan plan = planOf(test::para("b1", "caf\u00E9 \U0001F600x end"));
    const std::map<std::int64_t, Text::Range> ranges = plainBox(plan).tokenRanges();
    EXPECT_EQ(ranges.at(0), (Text::Range{0, 4}));
    EXPECT_EQ(ranges.at(1), (Text::Range{5, 3}));  // a surrogate pair and a letter
    EXPECT_EQ(ranges.at(2), (Text::Range{9, 3}));
}

TEST(BoxTextTest, CalloutLabel) {
    const Block quote = test::block("b1", Kind::quote(), {nivlet::Run("Note: Remember this.")});
    const BlockShape shape(quote);
    ASSERT_TRUE(shape.as<BlockShape::Callout>());
    const ReadingPlan plan = planOf(quote);
    const BoxText text(plan, all(plan), body, shape.as<BlockShape::Callout>()->labelLength, LabelStyle::label, {});
    EXPECT_EQ(text.pieces,
              (std::vector<Piece>{word("NOTE", 0, {}, label), Piece("\n", label, {}, std::nullopt),
                                  word("Remember", 1), space(), word("this.", 2)}));
    // A box that does not start at the block's beginning has no label.
    const BoxText rest(plan, {1, 3}, body, 6, LabelStyle::label, {});
    EXPECT_EQ(rest.pieces, (std::vector<Piece>{word("Remember", 1), space(), word("this.", 2)}));
}

TEST(BoxTextTest, LeadInOfAListItem) {
    const ReadingPlan plan = planOf(test::block("b1", Kind::listItem(0), {nivlet::Run("Big idea. The rest")}));
    const BoxText text(plan, all(plan), body, 10, LabelStyle::key, {});
    EXPECT_EQ(text.pieces, (std::vector<Piece>{word("Big", 0, {}, key), space({}, key), word("idea", 1, {}, key),
                                               space({}, key), word("The", 2), space(), word("rest", 3)}));
    // A label length short of the first word's start takes nothing: no joiner either.
    const BoxText none(plan, {2, 4}, body, 0, LabelStyle::key, {});
    EXPECT_EQ(none.pieces, (std::vector<Piece>{word("The", 2), space(), word("rest", 3)}));
    const BoxText zero(plan, all(plan), body, 0, LabelStyle::key, {});
    EXPECT_EQ(zero.pieces.front(), word("Big", 0));
}

TEST(BoxTextTest, SentenceMarksAfterTheLastWord) {
    const ReadingPlan plan = planOf(test::para("b1", "First one. Second one. Third one. Last one."));
    ASSERT_EQ(plan.sentences.size(), 4u);
    const BoxText text = plainBox(plan, {{0, ""}, {1, "inference"}, {2, "claim"}});
    EXPECT_EQ(text.pieces,
              (std::vector<Piece>{word("First", 0), space(), word("one.", 1), mark("\u00A0\u25CF", false), space(),
                                  word("Second", 2), space(), word("one.", 3), mark("\u00A0inference", false),
                                  space(), word("Third", 4), space(), word("one.", 5), mark("\u00A0claim", true),
                                  space(), word("Last", 6), space(), word("one.", 7)}));
    EXPECT_EQ(BoxText::markText("2"), "\u00A02");
    EXPECT_FALSE(BoxText::markIsHeavy(""));
    EXPECT_FALSE(BoxText::markIsHeavy("inference"));
    EXPECT_TRUE(BoxText::markIsHeavy("Inference"));
}

TEST(BoxTextTest, HeadingsAndEmptyRanges) {
    const ReadingPlan plan = planOf(test::heading("b1", 1, "A title"));
    const Role heading(Role::Kind::heading);
    const BoxText text(plan, all(plan), heading, 0, std::nullopt, {});
    EXPECT_EQ(text.pieces, (std::vector<Piece>{word("A", 0, {}, heading), space({}, heading),
                                               word("title", 1, {}, heading)}));
    EXPECT_TRUE(BoxText(plan, {1, 1}, body, 0, std::nullopt, {}).pieces.empty());
}

TEST(BoxTextTest, AdjacentWordsGetNoGap) {
    // Words cut by dictionary touch each other.
    const ReadingPlan plan = planOf(test::para("b1", "\u6771\u4EAC\u306B\u4F4F\u3080"));
    ASSERT_GT(plan.tokens.size(), 1u);
    const BoxText text = plainBox(plan);
    std::string joined;
    for (const Piece& piece : text.pieces) {
        EXPECT_TRUE(piece.token.has_value()) << piece.text;
        joined += piece.text;
    }
    EXPECT_EQ(joined, "\u6771\u4EAC\u306B\u4F4F\u3080");
}

}  // namespace
}  // namespace nivlet::box_text_test
