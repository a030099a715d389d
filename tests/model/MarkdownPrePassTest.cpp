/*
 * Checks the passes that rewrite Markdown source before it reaches the parser: dropping front
 * matter, limiting nesting, table cells and paired quotes, and writing "&amp;" plainly. Apart from
 * the last test, each pass is called by itself and its output compared as text, so a case shows
 * both what changes and what must stay. Passes that find nothing to do must return the text byte
 * for byte. The last test also imports whole texts, because there the rule is that the blocks stay
 * equal, not the source.
 */
#include <gtest/gtest.h>

#include "BlockSketch.h"
#include "model/MarkdownExtras.h"
#include "model/MarkdownImporter.h"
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

// The opening lines are dropped if a closing "---" follows, at least one line is a key, and the
// others are keys or indented. If one of these fails, the text comes back whole, since "---" may
// just as well be a rule in the document.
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

TEST(MarkdownPrePass, UntouchedTextComesBackByteForByte) {
    // The carriage returns make this strict: a pass that split the text and joined it again would
    // turn them into plain line feeds. The lone dollar sign and the ordinary link resemble marks
    // but are none.
    const std::string text = "# T\r\n\r\nplain *text* with $5 and [link](x)\r\n";
    EXPECT_EQ(MarkdownExtras::prepare(text), text);
    EXPECT_EQ(MarkdownImporter::cappingNesting(text), text);
    EXPECT_EQ(MarkdownImporter::cappingTables(text), text);
}

// Quote and list markers count together towards 32 levels. Eleven rounds of "- 1. > " make 33
// markers, so the last ">" goes and ten rounds plus "- 1. " remain. Once any line is cut, the line
// breaks of the whole text become line feeds, which is why the carriage return after "a"
// disappears.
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
    // With 255 columns the header has 256 pipes and stays within the column limit, so these cases
    // reach the limit on filled cells alone.
    const std::string wideHeader = "|" + repeated("a|", 255) + "\n|" + repeated("-|", 255) + "\n";
    // Each short row fills in 254 cells; 393 of them stay within the budget.
    const std::string shortRows = repeated("x\n", 393);
    // 393 short rows fill 393 * 254 = 99,822 cells, and one more would pass the budget. That row
    // gets a blank line before it, which ends the table and leaves the rest as a paragraph. The
    // budget is shared: after 200 rows in a first table, the second has room for 193, and its
    // other 200 become text.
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
    // Counts quotes with a backslash before them, which is how the pass marks those past the cap.
    auto escapedQuotes = [](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = text.find("\\'"); at != std::string::npos; at = text.find("\\'", at + 1)) ++n;
        return n;
    };
    const std::string crowded = "'" + repeated("it's ", 1100);  // 1,101 quotes
    // Each text holds far more than 1,024 quotes, but they are spread over separate blocks, sit in
    // code or are already escaped, so none may be touched.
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

    // 1,101 quotes less the 1,024 kept.
    EXPECT_EQ(escapedQuotes(MarkdownImporter::cappingQuotes(crowded)), 77u);
    // The first 5 * 1023 bytes end just after the apostrophe and "s" of the 1,023rd "it's". With
    // the opening quote they hold exactly the 1,024 quotes kept, so this shows that the early ones
    // stay and the late ones are escaped.
    EXPECT_TRUE(MarkdownImporter::cappingQuotes(crowded).starts_with(crowded.substr(0, 5 * 1023)));
    // Lines of one paragraph count together, whatever their number or indentation; the code spans
    // among them neither count nor change.
    const std::string lines = repeated("it's `a'b` it's\n", 600) + repeated("    it's\n", 100);
    // 600 lines with two quotes outside the code span and 100 with one make 1,300. Had the spans
    // counted, there would be 1,200 more.
    const std::string capped = MarkdownImporter::cappingQuotes(lines);
    EXPECT_EQ(escapedQuotes(capped), 1300u - 1024u);
    // The input has no backslashes, so an equal total proves that nothing but quotes was escaped.
    EXPECT_EQ(std::count(capped.begin(), capped.end(), '\\'), 1300 - 1024);
    EXPECT_EQ(capped.find("`a\\'b`"), std::string::npos);
    // Escaped backticks open no code span, so the quotes between them count.
    EXPECT_EQ(escapedQuotes(MarkdownImporter::cappingQuotes("\\`" + repeated("it's ", 1100) + "\\`")), 76u);
    // Items numbered other than 1 and lines indented four spaces continue a paragraph.
    EXPECT_EQ(escapedQuotes(MarkdownImporter::cappingQuotes(repeated("2. it's\n", 1100))), 76u);
    // Four spaces are too many for a list marker to interrupt a paragraph, so the 1,101 quotes all
    // belong to one.
    EXPECT_EQ(escapedQuotes(MarkdownImporter::cappingQuotes("it's\n" + repeated("    - it's\n", 1100))), 77u);
}

// `&amp;` is written as `&` only where the parser reads the two alike: each text imports to the
// same blocks, and the same marks, with and without a paragraph of `&amp;` after it that turns
// the pass on (and is itself written plainly).
TEST(MarkdownPrePass, AmpersandsWrittenPlainlyReadTheSame) {
    // The pass starts at exactly maxEntities entities; with one fewer the text is left alone.
    const std::string many = repeated("&amp;", MarkdownImporter::maxEntities);
    EXPECT_EQ(MarkdownImporter::writingAmpersands(many), std::string(MarkdownImporter::maxEntities, '&'));
    const std::string few = repeated("&amp;", MarkdownImporter::maxEntities - 1);
    EXPECT_EQ(MarkdownImporter::writingAmpersands(few), few);

    // These are places where a plain "&" could read differently. "&amp;lt;" would turn into "&lt;"
    // and show as "<", code shows its source literally, and the label [a&amp;b] would begin to
    // match the definition of [a&b] and become a link.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"prose", "Salt &amp; pepper, *bold&amp;* and &amp;*x*, \"quoted &amp;\" and 'it&amp;s'"},
        {"entities made by what follows", "&amp;lt; &amp;#35; &amp;amp; &amp;copy &amp;"},
        {"a code span over lines", "one `` two\nthree &amp; four\nfive `` six"},
        {"fenced code", "```\na &amp; b\n```"},
        {"fenced code in a quote", "> ```\n> a &amp; b\n> ```"},
        {"fenced code in a list item", "- ```\n  a &amp; b\n  ```"},
        {"indented code", "text\n\n    a &amp; b"},
        {"indented code in a list", "- item\n\n      a &amp; b"},
        {"raw HTML blocks", "<div>\na &amp; b\n</div>\n\n<pre>\n\na &amp; b\n</pre>"},
        {"an HTML comment over blank lines", "<!--\n\na &amp; b\n\n-->\nafter &amp; that"},
        {"inline HTML and autolinks", "<span title=\"a &amp; b\">x</span> <https://a.example/?a&amp;b>"},
        {"link labels", "[a&amp;b]\n\n[a&b]: /url"},
        {"escapes", "\\&amp; and \\\\&amp;"},
        {"a table", "| a &amp; b | c |\n|---|---|\n| &amp; | d&amp;e |"},
        {"a heading and a lazy quote line", "# Fish &amp; chips\n\n> quoted\nlazy &amp; line"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        std::vector<Block> alone = MarkdownImporter::blocks(text);
        // The blank line keeps the added entities in a paragraph of their own, while their number
        // turns the pass on for the whole text, the case included.
        std::vector<Block> withPass = MarkdownImporter::blocks(text + "\n\n" + many);
        // Must stop the test on a mismatch, because the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(withPass.size(), alone.size() + 1);
        EXPECT_EQ(withPass.back().text(), std::string(MarkdownImporter::maxEntities, '&'));
        withPass.pop_back();
        EXPECT_EQ(test::sketches(withPass), test::sketches(alone));
        // Sketches leave out marks and link addresses, so the runs are compared too.
        for (std::size_t b = 0; b < alone.size(); ++b) EXPECT_EQ(withPass[b].runs, alone[b].runs) << b;
    }
}

}  // namespace
}  // namespace nivlet::markdown_pre_pass_test
