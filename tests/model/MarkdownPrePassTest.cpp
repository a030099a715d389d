#include <gtest/gtest.h>

#include "model/MarkdownPrePass.h"
#include "support/RepeatedText.h"

namespace nivlet::markdown_pre_pass_test {
namespace {

using test::repeated;

struct Case {
    const char* name;
    std::string input;
    std::string expected;
};

TEST(MarkdownPrePass, FrontMatter) {
    const std::vector<Case> cases = {
        {"key lines dropped", "---\ntitle: A\ntags:\n  - x\n---\n# Head", "# Head"},
        {"nothing after", "---\ntitle: A\n---", ""},
        {"empty block kept", "---\n---\nbody", "---\n---\nbody"},
        {"only indented lines kept", "---\n  - x\n---\nbody", "---\n  - x\n---\nbody"},
        {"a line that is not a key", "---\ntitle: A\njust words\n---\nbody", "---\ntitle: A\njust words\n---\nbody"},
        {"never closed", "---\ntitle: A\nbody", "---\ntitle: A\nbody"},
        {"carriage returns kept when unchanged", "a\r\nb\r\n", "a\r\nb\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(MarkdownImporter::strippingFrontMatter(c.input), c.expected) << c.name;
}

TEST(MarkdownPrePass, FenceMask) {
    const std::vector<std::string> lines = {"a", "```py", "x", "``", "```", "b", "    ~~~", "~~~~", "c", "~~~", "d"};
    const std::vector<bool> expected = {false, true, true, true, true, false, false, true, true, true, true};
    EXPECT_EQ(MarkdownExtras::fenceMask(lines), expected);
}

TEST(MarkdownPrePass, UntouchedTextComesBackByteForByte) {
    const std::string text = "# T\r\n\r\nplain *text* with $5 and [link](x)\r\n";
    EXPECT_EQ(MarkdownExtras::prepare(text), text);
    EXPECT_EQ(MarkdownImporter::cappingNesting(text), text);
    EXPECT_EQ(MarkdownImporter::cappingTables(text), text);
}

TEST(MarkdownPrePass, MathAndSvg) {
    std::string farClose = "$$\n";
    for (int i = 0; i < 200; ++i) farClose += "x\n";
    farClose += "$$";
    std::string farSvg = "<svg>\n";
    for (int i = 0; i < 3999; ++i) farSvg += "<g/>\n";
    farSvg += "</svg>";
    const std::vector<Case> cases = {
        {"one-line formula", "a\n  $$ x^2 $$  \nb", "a\n\n```math\nx^2\n```\n\nb"},
        {"block formula", "$$\nx\ny\n$$", "\n```math\nx\ny\n```\n"},
        {"formula in a fence", "```\n$$\nx\n$$\n```", "```\n$$\nx\n$$\n```"},
        {"closing line 201 lines down", farClose, farClose},
        {"svg on one line", "<SVG><circle/></svg>", "\n~~~~~~~~html-figure\n<SVG><circle/></svg>\n~~~~~~~~\n"},
        {"svg over lines", "x\n<svg>\n<g/>\n</svg>\ny", "x\n\n~~~~~~~~html-figure\n<svg>\n<g/>\n</svg>\n~~~~~~~~\n\ny"},
        {"svg in a fence", "```\n<svg></svg>\n```", "```\n<svg></svg>\n```"},
        {"svg holding eight tildes", "<svg>\n~~~~~~~~\n</svg>", "<svg>\n~~~~~~~~\n</svg>"},
        {"svg closing 4000 lines down", farSvg, farSvg},
    };
    for (const auto& c : cases) EXPECT_EQ(MarkdownExtras::prepare(c.input), c.expected) << c.name;
}

TEST(MarkdownPrePass, Footnotes) {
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
    EXPECT_EQ(MarkdownExtras::superscript(1024), "\u00B9\u2070\u00B2\u2074");
}

// Each rewriting pass reads the fences the one before it wrote: a "$$" wrapped into a figure, or a
// footnote definition wrapped into a formula, is code to the passes after.
TEST(MarkdownPrePass, LaterPassesSeeEarlierRewrites) {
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
TEST(MarkdownPrePass, MarksAloneOnlyMakeLineBreaksLineFeeds) {
    const std::vector<Case> cases = {
        {"mark and other breaks", "a[^x]\r\nb\rc\xE2\x80\xA8", "a[^x]\nb\nc\n"},
        {"mark and line feeds", "a $$ b\n<svg\n", "a $$ b\n<svg\n"},
        {"no mark", "a\r\nb\r", "a\r\nb\r"},
    };
    for (const auto& c : cases) EXPECT_EQ(MarkdownExtras::prepare(c.input), c.expected) << c.name;
    EXPECT_FALSE(MarkdownExtras::preparedChanges("a $$ b\n<svg\n").has_value());
}

TEST(MarkdownPrePass, NestingCap) {
    const std::vector<Case> cases = {
        {"40 quote markers", repeated(">", 40) + " deep", repeated(">", 32) + "deep"},
        {"32 kept", repeated("> ", 32) + "x", repeated("> ", 32) + "x"},
        {"33 mixed markers cut after the 32nd", repeated("- 1. > ", 11) + "x", repeated("- 1. > ", 10) + "- 1. x"},
        {"only cut lines change", "a\r\n" + repeated(">", 33) + "b", "a\n" + repeated(">", 32) + "b"},
        {"fenced code is text", "```\n" + repeated(">", 40) + "\n```\n" + repeated(">", 33),
         "```\n" + repeated(">", 40) + "\n```\n" + repeated(">", 32)},
    };
    for (const auto& c : cases) EXPECT_EQ(MarkdownImporter::cappingNesting(c.input), c.expected) << c.name;
}

TEST(MarkdownPrePass, TableCaps) {
    // The 256 columns a row keeps, then the pipes that stay text.
    const std::string kept = "|" + repeated("a|", 255) + "a";
    const std::string wideHeader = "|" + repeated("a|", 255) + "\n|" + repeated("-|", 255) + "\n";
    // Each short row fills in 254 cells; 393 of them stay within the budget.
    const std::string shortRows = repeated("x\n", 393);
    const std::vector<Case> cases = {
        {"an ordinary table", "| a | b |\n|:-|-:|\n| 1 |\n\npara | x", "| a | b |\n|:-|-:|\n| 1 |\n\npara | x"},
        {"pipes past the 256th escaped", kept + "|b|c|", kept + "\\|b\\|c\\|"},
        {"escaped pipes do not count", repeated("\\|", 300), repeated("\\|", 300)},
        {"wide rows in fenced code", "```\n" + repeated("|", 300) + "\n```", "```\n" + repeated("|", 300) + "\n```"},
        {"wide rows inside a quote", "> " + kept + "|b", "> " + kept + "\\|b"},
        {"short rows within the budget", wideHeader + shortRows, wideHeader + shortRows},
        {"the row past the budget starts text", wideHeader + shortRows + "y\nz",
         wideHeader + shortRows + "\ny\nz"},
        {"the budget spans the document's tables", wideHeader + repeated("x\n", 200) + "\n" + wideHeader + shortRows,
         wideHeader + repeated("x\n", 200) + "\n" + wideHeader + repeated("x\n", 193) + "\n" + repeated("x\n", 200)},
        {"a delimiter row without a header is no table", "\n|-|-|-|\n" + shortRows + shortRows,
         "\n|-|-|-|\n" + shortRows + shortRows},
    };
    for (const auto& c : cases) EXPECT_EQ(MarkdownImporter::cappingTables(c.input), c.expected) << c.name;
}

// A paragraph keeps 1,024 quotes the parser may pair; later ones are escaped, code never.
TEST(MarkdownPrePass, QuoteCap) {
    auto escapedQuotes = [](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = text.find("\\'"); at != std::string::npos; at = text.find("\\'", at + 1)) ++n;
        return n;
    };
    const std::string crowded = "'" + repeated("it's ", 1100);  // 1,101 quotes
    const std::vector<std::pair<const char*, std::string>> unchanged = {
        {"two paragraphs under the cap", repeated("it's ", 1000) + "\n\n" + repeated("it's ", 1000)},
        {"list items, each its own block", repeated("- it's\n", 2000)},
        {"headings", repeated("# it's\n", 2000)},
        {"fenced code", "```\n" + repeated("it's\n", 2000) + "```\n"},
        {"indented code", "text\n\n" + repeated("    it's\n", 2000)},
        {"code spans", repeated("`it's` ", 2000)},
        {"escaped quotes", repeated("\\' ", 2000)},
    };
    for (const auto& [name, text] : unchanged) EXPECT_TRUE(MarkdownImporter::cappingQuotes(text) == text) << name;

    EXPECT_EQ(escapedQuotes(MarkdownImporter::cappingQuotes(crowded)), 77u);
    EXPECT_TRUE(MarkdownImporter::cappingQuotes(crowded).starts_with(crowded.substr(0, 5 * 1023)));
    // Lines of one paragraph count together, whatever their number or indentation; the code spans
    // among them neither count nor change.
    const std::string lines = repeated("it's `a'b` it's\n", 600) + repeated("    it's\n", 100);
    const std::string capped = MarkdownImporter::cappingQuotes(lines);
    EXPECT_EQ(escapedQuotes(capped), 1300u - 1024u);
    EXPECT_EQ(std::count(capped.begin(), capped.end(), '\\'), 1300 - 1024);
    EXPECT_EQ(capped.find("`a\\'b`"), std::string::npos);
    // Escaped backticks open no code span, so the quotes between them count.
    EXPECT_EQ(escapedQuotes(MarkdownImporter::cappingQuotes("\\`" + repeated("it's ", 1100) + "\\`")), 76u);
    // Items numbered other than 1 and lines indented four spaces continue a paragraph.
    EXPECT_EQ(escapedQuotes(MarkdownImporter::cappingQuotes(repeated("2. it's\n", 1100))), 76u);
    EXPECT_EQ(escapedQuotes(MarkdownImporter::cappingQuotes("it's\n" + repeated("    - it's\n", 1100))), 77u);
}

}  // namespace
}  // namespace nivlet::markdown_pre_pass_test
