/*
 * Checks the rewriting that turns "$$" formulas, inline SVG drawings and footnotes into plain
 * Markdown before it is parsed. Most tests feed a table of inputs to MarkdownExtras::prepare and
 * compare the whole output string, so blank lines and line breaks count as much as words. Formulas
 * become math fences, drawings become html-figure fences, and footnotes become superscript numbers
 * with a Notes list at the end. Text that is already code must come through as it was.
 */
#include <gtest/gtest.h>

#include "model/MarkdownExtras.h"

namespace nivlet::markdown_extras_test {
namespace {

struct Case {
    const char* name;
    std::string input;
    std::string expected;
};

// Two backticks are too short to close a fence, a marker indented four spaces opens none, and
// "~~~" cannot close the longer "~~~~". That last fence is never closed, so it runs to the end and
// takes "d" with it.
TEST(MarkdownExtras, FenceMask) {
    const std::vector<std::string> lines = {"a", "```py", "x", "``", "```", "b", "    ~~~", "~~~~", "c", "~~~", "d"};
    const std::vector<bool> expected = {false, true, true, true, true, false, false, true, true, true, true};
    EXPECT_EQ(MarkdownExtras::fenceMask(lines), expected);
}

TEST(MarkdownExtras, MathAndSVG) {
    // The closing "$$" lies 201 lines below the opening one, too far to pair, so the text must
    // come back unchanged. The drawing below, whose "</svg>" is 4,000 lines down, tests the same
    // kind of limit.
    std::string farClose = "$$\n";
    for (int i = 0; i < 200; ++i) farClose += "x\n";
    farClose += "$$";
    std::string farSVG = "<svg>\n";
    for (int i = 0; i < 3999; ++i) farSVG += "<g/>\n";
    farSVG += "</svg>";
    const std::vector<Case> cases = {
        {"one-line formula", "a\n  $$ x^2 $$  \nb", "a\n\n```math\nx^2\n```\n\nb"},
        {"block formula", "$$\nx\ny\n$$", "\n```math\nx\ny\n```\n"},
        {"formula in a fence", "```\n$$\nx\n$$\n```", "```\n$$\nx\n$$\n```"},
        {"closing line 201 lines down", farClose, farClose},
        {"svg on one line", "<SVG><circle/></svg>", "\n~~~~~~~~html-figure\n<SVG><circle/></svg>\n~~~~~~~~\n"},
        {"svg over lines", "x\n<svg>\n<g/>\n</svg>\ny", "x\n\n~~~~~~~~html-figure\n<svg>\n<g/>\n</svg>\n~~~~~~~~\n\ny"},
        {"svg in a fence", "```\n<svg></svg>\n```", "```\n<svg></svg>\n```"},
        {"svg holding eight tildes", "<svg>\n~~~~~~~~\n</svg>", "<svg>\n~~~~~~~~\n</svg>"},
        {"svg closing 4000 lines down", farSVG, farSVG},
    };
    for (const auto& c : cases) EXPECT_EQ(MarkdownExtras::prepare(c.input), c.expected) << c.name;
}

TEST(MarkdownExtras, Footnotes) {
    // Numbers follow the references, not the definitions: [^b] is met first and becomes 1, though
    // [^a] is defined first. An indented line continues its note, and a second definition of a
    // label is dropped.
    const std::vector<Case> cases = {
        {"numbered by first reference",
         "B[^b] and A[^a], B again[^b].\n\n[^a]: Alpha\n[^b]: Beta\n\tcontinued\n[^b]: ignored",
         "B\u00B9 and A\u00B2, B again\u00B9.\n\n\n## Notes\n\n1. Beta continued\n2. Alpha"},
        {"inside code and undefined stay", "`x[^a]` y[^a] z[^q]\n[^a]: A",
         "`x[^a]` y\u00B9 z[^q]\n\n## Notes\n\n1. A"},
        {"unreferenced definitions vanish", "text\n[^a]: A", "text"},
        {"literal HTML blocks are code", "<PRE class=x>\n$$x$$\n[^a]: A\n</pre>\n<pre>$$y$$</pre>\n$$z+1$$",
         "<PRE class=x>\n$$x$$\n[^a]: A\n</pre>\n<pre>$$y$$</pre>\n\n```math\nz+1\n```\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(MarkdownExtras::prepare(c.input), c.expected) << c.name;
    // Digits are translated one by one.
    EXPECT_EQ(MarkdownExtras::superscript(1024), "\u00B9\u2070\u00B2\u2074");
}

// Each rewriting pass reads the fences the one before it wrote: a "$$" wrapped into a figure, or a
// footnote definition wrapped into a formula, is code to the passes after.
TEST(MarkdownExtras, LaterPassesSeeEarlierRewrites) {
    // Were the "$$" in the drawing still seen, it would pair with the one after it and the formula
    // would swallow "</svg>".
    const std::vector<Case> cases = {
        {"dollars inside a drawing", "<svg>\n$$\n</svg>\n$$",
         "\n~~~~~~~~html-figure\n<svg>\n$$\n</svg>\n~~~~~~~~\n\n$$"},
        {"definition inside a formula", "$$\n[^a]: A\n$$\nx[^a]", "\n```math\n[^a]: A\n```\n\nx[^a]"},
        {"all three", "<svg></svg>\n$$ y $$\nz[^n]\n[^n]: N",
         "\n~~~~~~~~html-figure\n<svg></svg>\n~~~~~~~~\n\n\n```math\ny\n```\n\nz\u00B9\n\n## Notes\n\n1. N"},
    };
    for (const auto& c : cases) EXPECT_EQ(MarkdownExtras::prepare(c.input), c.expected) << c.name;
}

// A text holding a rewriting mark comes back with every line break a line feed, even when nothing
// is rewritten; one without marks comes back as it was.
TEST(MarkdownExtras, MarksAloneOnlyMakeLineBreaksLineFeeds) {
    const std::vector<Case> cases = {
        {"mark and other breaks", "a[^x]\r\nb\rc\xE2\x80\xA8", "a[^x]\nb\nc\n"},
        {"mark and line feeds", "a $$ b\n<svg\n", "a $$ b\n<svg\n"},
        {"no mark", "a\r\nb\r", "a\r\nb\r"},
    };
    for (const auto& c : cases) EXPECT_EQ(MarkdownExtras::prepare(c.input), c.expected) << c.name;
    // No value means the result equals the input, although this text holds marks.
    EXPECT_FALSE(MarkdownExtras::preparedChanges("a $$ b\n<svg\n").has_value());
}

}  // namespace
}  // namespace nivlet::markdown_extras_test
