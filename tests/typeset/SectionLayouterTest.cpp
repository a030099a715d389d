/*
 * Lays out one section of a reading plan and checks the geometry that comes back: boxes, lines,
 * words, chips, markers and table rows. Most tests write Markdown, turn it into a plan and set its
 * first section at a given width; those that need exact blocks build the document by hand. Boxes
 * stack downwards from y 0, lines point to their box by index, and token ranges count over the
 * whole plan. Expected sizes are computed from the same style that is passed to the layouter, so
 * they follow changes to its values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "model/Document.h"
#include "model/MarkdownImporter.h"
#include "reading/ListMarker.h"
#include "reading/ReadingPlan.h"
#include "typeset/Engine.h"
#include "typeset/SectionLayouter.h"
#include "typeset/TypesetStyle.h"

namespace nivlet::section_layouter_test {
namespace {

using Box = SectionLayout::Box;
using BoxKind = Box::Kind;

// Goes through the real importer, so a test's expectations also depend on how the Markdown is
// split into blocks.
ReadingPlan planOf(const std::string& markdown) {
    return ReadingPlan(Document(UUID(), "Title", Source(Source::Kind::paste), 0, MarkdownImporter::blocks(markdown),
                                std::nullopt, std::nullopt, std::nullopt, std::nullopt));
}

// Sets section 0 only, so the Markdown given to a test should fit in one section if the whole of
// it is to be checked.
SectionLayout layout(const ReadingPlan& plan, double width = 400, const LayoutStyle& style = test::typesetStyle()) {
    return SectionLayouter::layout(plan, 0, style, width, {});
}

TEST(SectionLayouterTest, WidthAndSectionBounds) {
    const ReadingPlan plan = planOf("Some words to set.");
    // Widths are rounded down to whole units but never below 1: 300.7 becomes 300, and 0.4 becomes
    // 1 instead of 0.
    EXPECT_EQ(layout(plan, 0.4).width, 1);
    EXPECT_EQ(layout(plan, 300.7).width, 300);
    // The indexes just before the first section and just past the last one. Both must give an
    // empty layout that still reports the requested section and the rounded width.
    for (std::int64_t section : {std::int64_t(-1), static_cast<std::int64_t>(plan.sections.size())}) {
        const SectionLayout empty = SectionLayouter::layout(plan, section, test::typesetStyle(), 300.7, {});
        EXPECT_EQ(empty.section, section);
        EXPECT_EQ(empty.height, 0);
        EXPECT_EQ(empty.width, 300);
        EXPECT_TRUE(empty.boxes.empty());
        EXPECT_TRUE(empty.places.empty());
    }
}

TEST(SectionLayouterTest, GapsBetweenBoxesAndHeight) {
    const LayoutStyle style = test::typesetStyle();
    const ReadingPlan plan = planOf("First paragraph.\n\n## Heading\n\nSecond paragraph.\n\n## Two\n\n### Three\n\n"
                                    "- item one\n- item two\n\nAfter the list.");
    const SectionLayout set = layout(plan, 400, style);
    ASSERT_EQ(set.boxes.size(), 8u);
    // One gap for each neighbouring pair of the eight boxes. Before a heading that follows text
    // the larger of two gaps counts, not their sum; a heading right after a heading gets the plain
    // paragraph gap; and the list is left with a paragraph gap, not an item gap.
    const double gaps[] = {std::max(style.paragraphGap, style.headingGap), style.headingBelow,
                           std::max(style.paragraphGap, style.headingGap), style.paragraphGap, style.headingBelow,
                           style.itemGap, style.paragraphGap};
    EXPECT_EQ(set.boxes[0].frame.y, 0);
    for (std::size_t i = 1; i < set.boxes.size(); ++i) {
        EXPECT_DOUBLE_EQ(set.boxes[i].frame.y - set.boxes[i - 1].frame.maxY(), gaps[i - 1]) << i;
    }
    // The section ends at the bottom of its last box, with no gap after it.
    EXPECT_EQ(set.height, set.boxes.back().frame.maxY());
    // Every token has its word place; each word lies inside its box's text frame.
    for (std::size_t i = 0; i < set.places.size(); ++i) {
        ASSERT_TRUE(set.places[i]) << i;
        EXPECT_TRUE(set.places[i]->word);
    }
    for (const SectionLayout::Line& line : set.lines) {
        const Rect text = *set.boxes[static_cast<std::size_t>(line.box)].textFrame;
        // Tests the top left corner of the word only, so a word reaching past the right edge would
        // not fail here.
        for (const auto& word : line.words) EXPECT_TRUE(text.contains(Point{word.rect.x, word.rect.y}));
    }
}

TEST(SectionLayouterTest, SeparatorsAndCards) {
    const LayoutStyle style = test::typesetStyle();
    auto block = [](std::string id, Block::Kind kind, std::string text = {}) {
        // Empty text makes a block with no runs at all, which is different from a block with one
        // empty run.
        return Block(std::move(id), std::move(kind), text.empty() ? std::vector<nivlet::Run>{} : std::vector<nivlet::Run>{nivlet::Run(text)});
    };
    const ReadingPlan plan(Document(UUID(), "Title", Source(Source::Kind::paste), 0,
                                    std::vector<Block>{block("b1", Block::Kind::paragraph(), "One."), block("b2", Block::Kind::separator()),
                                     block("b3", Block::Kind::paragraph(), "Two."), block("b4", Block::Kind::code(), "a\nb\nc"),
                                     block("b5", Block::Kind::code()), block("b6", Block::Kind::image("alt text")),
                                     block("b7", Block::Kind::separator())},
                                    std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    const SectionLayout set = layout(plan, 400, style);
    ASSERT_EQ(set.boxes.size(), 6u);  // the closing separator is not set
    EXPECT_TRUE(set.boxes[1].kind.as<BoxKind::Separator>());
    EXPECT_EQ(set.boxes[1].frame.height, style.line);
    EXPECT_TRUE(set.boxes[1].tokens.empty());
    // Three lines of code, with the padding counted once above and once below.
    EXPECT_EQ(set.boxes[3].frame.height, 3 * style.codeBlock.line + 2 * style.codeBlock.padding);
    // A code block without text still takes the height of one line, so its card doesn't collapse
    // to the padding.
    EXPECT_EQ(set.boxes[4].frame.height, style.codeBlock.line + 2 * style.codeBlock.padding);
    // An image without a known size is one line high and has no media.
    EXPECT_TRUE(set.boxes[5].kind.as<BoxKind::Image>());
    EXPECT_EQ(set.boxes[5].frame.height, style.line);
    EXPECT_FALSE(set.boxes[5].media);
    // A card's token is placed on its box alone.
    const auto& place = set.places[static_cast<std::size_t>(set.boxes[3].tokens.lower - set.tokens.lower)];
    // Places are indexed from the section's first token while a box's tokens count over the plan,
    // hence the subtraction in the index. Without it the lookup would be wrong in any section that
    // doesn't start at token 0.
    ASSERT_TRUE(place);
    EXPECT_EQ(place->box, 3);
    EXPECT_FALSE(place->line);
}

TEST(SectionLayouterTest, PicturesEmbedsAndQuotes) {
    const LayoutStyle style = test::typesetStyle();
    Block shown("b1", Block::Kind::image("a chart"));
    shown.asset = ImageAsset("chart.png", std::string("chart.png"), 800, 400);
    Block bare("b2", Block::Kind::image(""));
    // Smaller than the column and without alt text, to show that a picture is not enlarged and
    // that an empty text adds no caption line.
    bare.asset = ImageAsset("small.png", std::string("small.png"), 100, 50);
    Block diagram("b3", Block::Kind::embed(Block::Embed::mermaid), {nivlet::Run("graph TD; A-->B")});
    // An ordinary quote block; the short word and colon at its start are what make the layouter
    // treat it as a callout.
    Block callout("b4", Block::Kind::quote(), {nivlet::Run("Tip: read the quoted words slowly.")});
    const ReadingPlan plan(Document(UUID(), "Title", Source(Source::Kind::paste), 0,
                                    std::vector<Block>{shown, bare, diagram, callout}, std::nullopt, std::nullopt,
                                    std::nullopt, std::nullopt));
    const SectionLayout set = layout(plan, 400, style);
    ASSERT_EQ(set.boxes.size(), 4u);
    // Scaled to the column; the alt text adds a caption line.
    EXPECT_EQ(*set.boxes[0].media, Rect(0, 0, 400, 200));
    // The 800 by 400 picture shrinks to 400 by 200, and the caption line comes below it, outside
    // the media rectangle.
    EXPECT_EQ(set.boxes[0].frame.height, 200 + style.line);
    EXPECT_EQ(set.boxes[1].frame.height, 50);
    // The diagram has no size of its own, so its height is a share of the column width, rounded
    // down and limited by the style's fixed maximum.
    EXPECT_EQ(set.boxes[2].frame.height, std::min(std::floor(style.figureCap * 400), style.figureHeight));
    // Media rectangles use the section's coordinates, not the box's, so y is the top of the frame
    // and not 0.
    EXPECT_EQ(*set.boxes[2].media, Rect(0, set.boxes[2].frame.y, 400, set.boxes[2].frame.height));
    // A callout's text starts after the rule and inset, its label set as its own upper-cased piece.
    const Box& quote = set.boxes[3];
    EXPECT_EQ(quote.kind.as<BoxKind::Callout>()->label, "Tip");
    EXPECT_EQ(quote.textFrame->x, style.quoteRule + style.quoteInset);
    // Rule and inset are taken off the width as well as added to x, which keeps the right edge of
    // the text at 400.
    EXPECT_EQ(quote.textFrame->width, 400 - style.quoteRule - style.quoteInset);
    EXPECT_EQ(quote.text->pieces[0].role, BoxText::Role::Kind::label);
}

TEST(SectionLayouterTest, ListMarkers) {
    const LayoutStyle style = test::typesetStyle(16);
    const ReadingPlan plan = planOf("- top\n  - one in\n    - two in with words\n- [x] done task\n");
    const SectionLayout set = layout(plan, 400, style);
    ASSERT_EQ(set.boxes.size(), 4u);
    const auto& deep = set.boxes[2].kind.as<BoxKind::Item>()->marker;
    EXPECT_EQ(deep.depth, 2);
    EXPECT_EQ(deep.frame.x, 48);  // 24 × 2
    // The text begins exactly where the marker's column ends, so a deeper item has a narrower
    // text.
    EXPECT_EQ(set.boxes[2].textFrame->x, 48 + deep.frame.width);
    EXPECT_EQ(deep.text, "\u25AA");
    // The marker shares the baseline of the item's first line, found through the box's range into
    // the layout's common list of lines.
    EXPECT_EQ(deep.baseline, set.lines[static_cast<std::size_t>(set.boxes[2].lines.lower)].baseline);
    EXPECT_EQ(deep.frame.y, set.boxes[2].frame.y);
    const auto& task = set.boxes[3].kind.as<BoxKind::Item>()->marker;
    // A task has no marker text; its state is in the check, yet it still takes the full marker
    // column.
    EXPECT_EQ(task.text, "");
    EXPECT_EQ(task.checked, true);
    EXPECT_EQ(task.frame.width, ListMarker::column(16));

    // An item continued from the previous section shows no marker text, no check and no key.
    ReadingPlan split = planOf("- [ ] Speed: how fast the whole thing goes when it runs\n");
    ASSERT_EQ(split.sections.size(), 1u);
    // Moves the start of the section two tokens into the item, as if its opening words had been
    // set in the section before.
    split.sections[0].tokens.lower += 2;
    const SectionLayout continued = layout(split, 400, style);
    const auto& later = continued.boxes[0].kind.as<BoxKind::Item>()->marker;
    EXPECT_EQ(later.text, "");
    EXPECT_FALSE(later.checked);
    for (const auto& piece : continued.boxes[0].text->pieces) EXPECT_NE(piece.role, BoxText::Role::Kind::key);
}

TEST(SectionLayouterTest, HeadingFacesFollowTheDocumentsOpening) {
    // Returns the role of a box's first piece by value, since both the plan and the layout are
    // gone when the lambda returns.
    const auto roleOf = [](const std::string& markdown, std::size_t box) {
        const ReadingPlan plan = planOf(markdown);
        return layout(plan).boxes[box].text->pieces[0].role.kind;
    };
    // The second-level heading is ranked by how the document opens: after a first-level title it
    // is a subheading, while in a document that starts with text it takes the full heading role.
    EXPECT_EQ(roleOf("# Title\n\n## Part\n\nText.", 1), BoxText::Role::Kind::subheading);
    EXPECT_EQ(roleOf("# Title\n\n## Part\n\nText.", 0), BoxText::Role::Kind::heading);
    EXPECT_EQ(roleOf("Text first.\n\n## Part\n\nText.", 1), BoxText::Role::Kind::heading);
}

TEST(SectionLayouterTest, WrappedWordHasOneRectangleEndingAtItsLine) {
    const ReadingPlan plan = planOf("Tiny Pneumonoultramicroscopicsilicovolcanoconiosis end.");
    const SectionLayout set = layout(plan, 120);
    // At least three lines are needed to be sure that the long word was really broken inside and
    // not just moved to a line of its own.
    ASSERT_GE(set.lines.size(), 3u);
    std::int64_t seen = 0;
    for (const SectionLayout::Line& line : set.lines) {
        for (const auto& word : line.words) {
            // Tokens count from 0, so 1 is the long word. Its later pieces add no further word
            // entries, and its one rectangle runs to the right end of the line where it starts.
            if (word.token != 1) continue;
            ++seen;
            EXPECT_NEAR(word.rect.maxX(), line.rect.maxX(), 1e-9);
        }
    }
    EXPECT_EQ(seen, 1);
}

TEST(SectionLayouterTest, ChipsAroundInlineCode) {
    const LayoutStyle style = test::typesetStyle();
    const ReadingPlan plan = planOf("Run `alpha beta` now, then `x`.");
    // A second engine built from the same style, used only to read the code font's metrics for the
    // expected chip sizes.
    Engine engine(style);
    const Font& code = engine.fonts().font(style.code);
    // The pad grows with the code size but is at least 2: a size of 14 gives 3.92, rounded to 4,
    // while a size of 5 gives 1.4, rounded to 1 and raised to 2.
    const double pad = std::max(2.0, std::round(style.code.size * 0.28));
    const SectionLayout wide = layout(plan, 600, style);
    ASSERT_EQ(wide.boxes[0].chips.size(), 2u);
    const Rect chip = wide.boxes[0].chips[0];
    const SectionLayout::Line& line = wide.lines[0];
    // The chip starts 2 above the font's ascender. The height adds 4 in total, so 2 are left below
    // the descender, which is negative and therefore subtracted.
    EXPECT_NEAR(chip.y, line.baseline - code.ascender() - 2, 1e-9);
    EXPECT_NEAR(chip.height, code.ascender() - code.descender() + 4, 1e-9);
    EXPECT_NEAR(chip.x, line.words[1].rect.x - pad, 1e-9);     // "alpha" after its pad
    EXPECT_NEAR(chip.maxX(), line.words[1].rect.maxX(), 1e-9);  // ends after "beta"

    // Wrapped between its words: a chip per line, the first ending before the trailing space and
    // only it carrying the leading pad.
    double cut = 0;
    // The width at which the code breaks depends on the font's measures, so widths are tried one
    // by one from 40 until the wanted break appears.
    for (double width = 40; width < 600 && cut == 0; width += 1) {
        const SectionLayout narrow = layout(plan, width, style);
        const auto& first = narrow.lines[0];
        // The code stretch is one token; wanted: "Run alpha " on the first line, "beta" on the next.
        if (first.words.size() != 2 || narrow.boxes[0].chips.size() != 3) continue;
        // The word's rectangle includes the space at the break, so the chip must end before it.
        EXPECT_LT(narrow.boxes[0].chips[0].maxX(), first.words[1].rect.maxX());  // the hanging space is left out
        EXPECT_EQ(narrow.boxes[0].chips[1].x, narrow.lines[1].rect.x);          // no pad on the second piece
        EXPECT_GT(narrow.boxes[0].chips[1].width, 0);
        cut = width;
    }
    // Stays 0 if no width gave the wanted break, which keeps the test from passing without having
    // checked anything.
    EXPECT_GT(cut, 0);
}

// A paragraph of hundreds of lines: every word lands once, in order, on the line holding its
// start, and every code word starts inside a chip on its own line.
TEST(SectionLayouterTest, WordsAndChipsOfALongParagraphLandOnTheirLines) {
    std::string markdown;
    // Every seventh entry from 3 on is inline code with a space inside, such as "code 3" and "code
    // 10", so some stretches can break between their two words.
    for (int i = 0; i < 3000; ++i)
        markdown += i % 7 == 3 ? "`code " + std::to_string(i) + "` " : "word" + std::to_string(i) + " ";
    const ReadingPlan plan = planOf(markdown);
    const LayoutStyle style = test::typesetStyle();
    const SectionLayout set = layout(plan, 300, style);
    ASSERT_EQ(set.boxes.size(), 1u);
    const Box& box = set.boxes[0];
    ASSERT_GT(set.lines.size(), 200u);

    Engine engine(style);
    const Font& code = engine.fonts().font(style.code);
    // The next token expected. It runs on across lines, so a word that is skipped, repeated or out
    // of order fails at once.
    std::int64_t next = box.tokens.lower;
    for (const SectionLayout::Line& line : set.lines) {
        const double chipTop = line.baseline - code.ascender() - 2;
        for (const SectionLayout::Word& word : line.words) {
            ASSERT_EQ(word.token, next++);
            EXPECT_GE(word.rect.x, line.rect.x - 1e-9);
            // Strictly less, since a word starting exactly at the line's end would belong to the
            // following line.
            EXPECT_LT(word.rect.x, line.rect.maxX());
            EXPECT_EQ(word.rect.y, line.rect.y);
            if (!plan.tokens[static_cast<std::size_t>(word.token)].marks.contains(Marks::code)) continue;
            // Looks for a chip on this very line: the top must match exactly, without tolerance,
            // and the word's left edge must fall inside the chip. Only the start is tested because
            // the code may continue on the next line.
            const bool covered = std::ranges::any_of(box.chips, [&](const Rect& chip) {
                return chip.y == chipTop && chip.x <= word.rect.x && word.rect.x < chip.maxX();
            });
            EXPECT_TRUE(covered) << "code word " << word.token;
        }
    }
    // Catches words missing at the end, which the comparison inside the loop can't notice.
    EXPECT_EQ(next, box.tokens.upper);
    // The opposite direction: each chip must belong to some line, so none is left at a height
    // where no line lies.
    for (const Rect& chip : box.chips) {
        const bool onALine = std::ranges::any_of(
            set.lines, [&](const SectionLayout::Line& line) { return chip.y == line.baseline - code.ascender() - 2; });
        EXPECT_TRUE(onALine);
    }
}

TEST(SectionLayouterTest, TablesTakeTheirForm) {
    // Short entries and numbers, against a second table whose last column holds a long
    // explanation. The content alone decides the form, as both are written with the same Markdown
    // syntax.
    const std::string grid = "| Item | Cost |\n|---|---|\n| Tea | 3 |\n| Total | 3 |\n";
    const std::string prose = "| Term | Meaning |\n|---|---|\n| Word | a long explanation of what the word means in use |\n";
    const SectionLayout a = layout(planOf(grid));
    ASSERT_EQ(a.boxes.size(), 1u);
    EXPECT_EQ(a.boxes[0].kind.as<BoxKind::Table>()->form, BoxKind::TableForm::grid);
    EXPECT_EQ(a.boxes[0].rows.size(), 2u);
    // A height can be compared with a bottom edge here because the table is the section's first
    // box and starts at y 0.
    EXPECT_EQ(a.boxes[0].frame.height, a.boxes[0].rows.back().maxY());
    const SectionLayout b = layout(planOf(prose));
    EXPECT_EQ(b.boxes[0].kind.as<BoxKind::Table>()->form, BoxKind::TableForm::definitions);
    // The source has four cells with its heading row, but the definitions form sets just two.
    EXPECT_EQ(b.boxes[0].cells.size(), 2u);
}

}  // namespace
}  // namespace nivlet::section_layouter_test
