/*
 * Checks how Markdown text becomes blocks, from the kinds of block and their inline runs to input
 * built to exhaust a parser. Simple cases compare sketches, short strings giving a block's kind,
 * level and text, while marks, links and table alignments are compared on the blocks themselves.
 * Since MarkdownImporter::blocks runs the passes over the source before parsing, formulas,
 * footnotes, front matter and the quote cap are seen here in their final effect. The plain text
 * and HTML importers join in for input that is not UTF-8.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "BlockSketch.h"
#include "model/HTMLImporter.h"
#include "model/MarkdownImporter.h"
#include "model/PlainTextImporter.h"
#include "platform/Text.h"
#include "support/RepeatedText.h"

namespace nivlet::markdown_importer_test {
namespace {

using test::repeated;

// Inside a test body `Run` names the test's own member function.
using R = nivlet::Run;

using test::sketches;
using Sketches = std::vector<std::string>;

// In a sketch, "li1" is a list item one level in, "#3" its number and "[x]" its checkbox. Context
// decides several kinds: an image alone in a paragraph or list item becomes an image block, while
// one amid words leaves its alternative text. A definition list needs a colon on all the lines
// after the term, so one ordinary line after them keeps the whole as a paragraph.
TEST(MarkdownImporter, BlockKinds) {
    const std::vector<std::pair<std::string, Sketches>> cases = {
        {"", {}},
        {"# Title *here*\n\ntext", {"h1 Title here", "p text"}},
        {"> quoted\n>\n> - item\n>\n>   in item", {"q quoted", "li0 item", "p in item"}},
        {"3. a\n4. b\n   - inner\n5. c", {"li0#3 a", "li0#4 b", "li1 inner", "li0#5 c"}},
        {"- [x] done\n- [ ] open\n- plain", {"li0[x] done", "li0[ ] open", "li0 plain"}},
        {"- ![pic](a.png)", {"img(pic) a.png"}},
        {"![pic](a.png)\n\n[![b](b.png)](https://x)", {"img(pic) a.png", "img(b) b.png"}},
        {"see ![pic](a.png) here", {"p see pic here"}},
        {"Term\n: one\n: two", {"li0 Term: one", "li0 Term: two"}},
        {"Term\n: one\nnot a definition", {"p Term : one not a definition"}},
        {"```Mermaid\ngraph\n```\n\n```math\nx\n```\n\n```Python extra\nx = 1\n```",
         {"mermaid graph", "math x", "code(Python) x = 1"}},
        {"a\n\n---\n\nb\n\n***", {"p a", "hr", "p b"}},
        {"| a | b |\n|:--|--:|\n| 1 | 2 |", {"table a|b / 1|2"}},
        {"<table><tr><td>x</td><td>y</td></tr><tr><td>1</td><td>2</td></tr></table>", {"table x|y / 1|2"}},
        {"<svg viewBox=\"0 0 2 2\"><circle r=\"1\"/></svg>", {"html <svg viewBox=\"0 0 2 2\"><circle r=\"1\"/></svg>"}},
        {"$$\nx^2\n$$", {"math x^2"}},
        {"Note[^1].\n\n[^1]: The note.", {"p Note\u00B9.", "h2 Notes", "li0#1 The note."}},
        {"\"quoted\" -- and --- ...", {"p \u201Cquoted\u201D \u2013 and \u2014 \u2026"}},
        {"---\ntitle: x\n---\nbody", {"p body"}},
    };
    // The source text labels a failure, as the cases have no names.
    for (const auto& [markdown, expected] : cases)
        EXPECT_EQ(sketches(MarkdownImporter::blocks(markdown)), expected) << markdown;
}

// Neighbouring pieces with equal marks must merge into one run: the space after "</b>", the text
// around both line breaks and the words in the span all end up in " plain end z lost". The stray
// "</i>" changes nothing, and a line break tag reads as a space. A link is split where its marks
// change, and each part carries the address.
TEST(MarkdownImporter, InlineMarks) {
    const auto blocks = MarkdownImporter::blocks(
        "*em* **strong** ~~gone~~ [a `code` link](https://x.example) <b>bold</b> </i>plain<BR/>end<br >z <span>lost</span>");
    ASSERT_EQ(blocks.size(), 1u);
    const std::vector<R> expected = {
        R("em", Marks::emphasis), R(" "), R("strong", Marks::strong), R(" "), R("gone", Marks::strike),
        R(" "), R("a ", Marks::link, "https://x.example"), R("code", {Marks::code, Marks::link}, "https://x.example"),
        R(" link", Marks::link, "https://x.example"), R(" "), R("bold", Marks::strong), R(" plain end z lost"),
    };
    EXPECT_EQ(blocks[0].runs, expected);
}

// Sketches show a table's text alone, so its alignments and cell marks are checked here. A
// delimiter cell without colons gives no alignment, which is distinct from left.
TEST(MarkdownImporter, HeadingEmphasisAndTableDetail) {
    const auto blocks = MarkdownImporter::blocks("## A *b* c\n\n| **x** | y |\n|:-:|---|\n| 1 | 2 |");
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].runs, (std::vector<R>{R("A "), R("b", Marks::emphasis), R(" c")}));
    ASSERT_TRUE(blocks[1].table);
    EXPECT_EQ(blocks[1].table->alignments,
              (std::vector<std::optional<TableDetail::Alignment>>{TableDetail::Alignment::center, std::nullopt}));
    EXPECT_EQ(blocks[1].table->cells[0][0], (std::vector<R>{R("x", Marks::strong)}));
}

// Nesting is cut, never followed without bound: each of these finishes promptly and keeps
// what lies within the limits.
TEST(MarkdownImporter, PathologicalInputs) {
    std::string deepList;
    // Item i is indented 2 * i spaces, exactly where the text of the item before it begins, so
    // each one nests a level deeper, 400 in all.
    for (int i = 0; i < 400; ++i) deepList += std::string(static_cast<std::size_t>(i) * 2, ' ') + "- x\n";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"300 nested quotes", repeated(">", 300) + " deep"},
        {"400 nested list items", deepList},
        {"quotes on many lines", repeated("> > > > > > > > > > > > > > > > > > > > > > > > > > > > > > > > > > > x\n", 2000)},
        {"long emphasis run", repeated("*a ", 50000) + repeated("_b ", 50000)},
        {"nested emphasis", repeated("*", 20000) + "x" + repeated("*", 20000)},
        {"nested brackets", repeated("[", 50000) + "x" + repeated("]", 50000)},
        {"nested links", repeated("[a](", 20000) + "x" + repeated(")", 20000)},
        {"unclosed tags", repeated("<a ", 50000) + repeated("<!-- ", 20000)},
        {"unclosed inline html", repeated("<b>", 100000) + "x" + repeated("</i>", 100000)},
        {"deep html block", "<div>\n" + repeated("<div>", 60000) + "text"},
        {"many table columns", "|" + repeated("a|", 300) + "\n|" + repeated("-|", 300) + "\n" + repeated("|x\n", 300)},
        {"wide header over short rows", "|" + repeated("a|", 2000) + "\n|" + repeated("-|", 2000) + "\n" + repeated("x\n", 20000)},
        {"one row of 100,000 cells", "|a|b|\n|-|-|\n" + repeated("|c", 100000)},
        {"a wide header over a narrow table", repeated("|a", 100000) + "\n|-|-|\n"},
    };
    // These inputs need only finish and leave some block behind; the exact results of three limits
    // are checked after the loop or in the tests of the passes.
    for (const auto& [name, text] : cases) {
        const auto blocks = MarkdownImporter::blocks(text);
        EXPECT_FALSE(blocks.empty()) << name;
    }
    // A table wider than the parser reads in time is kept as text, every cell of it.
    const auto wide = MarkdownImporter::blocks("|" + repeated("a|", 300) + "\n|" + repeated("-|", 300) + "\n");
    // The header and delimiter rows must merge into a single paragraph. Counting 300 letters then
    // shows that no cell was lost when the table was given up.
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_FALSE(wide[0].table.has_value());
    const std::string wideText = wide[0].text();
    EXPECT_EQ(std::count(wideText.begin(), wideText.end(), 'a'), 300);
    const auto quoted = MarkdownImporter::blocks(repeated(">", 300) + " deep");
    ASSERT_EQ(quoted.size(), 1u);
    // The markers past the nesting limit are dropped, not kept as text.
    EXPECT_EQ(test::sketch(quoted[0]), "q deep");
}

// Past the quotes a paragraph may pair, quotes stay straight, and nothing else of the text changes.
TEST(MarkdownImporter, QuotesPastTheCapStayStraight) {
    // One opening quote and 1,100 apostrophes make 1,101 quotes; with 1,024 of them paired, 77
    // must stay straight.
    std::string text = "'";
    for (int i = 0; i < 1100; ++i) text += "it's ";
    const auto blocks = MarkdownImporter::blocks(text);
    ASSERT_EQ(blocks.size(), 1u);
    const std::string read = blocks[0].text();
    std::size_t curly = 0;
    for (std::size_t at = read.find("\u2019"); at != std::string::npos; at = read.find("\u2019", at + 1)) ++curly;
    EXPECT_EQ(std::count(read.begin(), read.end(), '\''), 77);
    EXPECT_EQ(curly + 1, 1024u);  // the first quote opens, with no closer: "\u2018"
    // The cap works by putting a backslash before the later quotes, so the parser must have
    // consumed them all by now.
    EXPECT_EQ(read.find('\\'), std::string::npos);
}

// Files and pages are not always UTF-8: stray bytes become U+FFFD and the rest imports as usual
// (they used to throw from deep inside the footnote pass).
TEST(MarkdownImporter, BytesThatAreNotUTF8) {
    const std::string footnotes = "Claim\xff[^1] and more[^2].\n\n[^1]: A note \xfe\xff.\n[^2]: Another.\n";
    // The bad bytes differ in kind: some can never occur in UTF-8, some open a sequence that the
    // next character breaks off, and the plain text ends in the middle of a three-byte character.
    // The HTML holds a Latin-1 "é".
    const std::vector<std::pair<const char*, std::vector<Block>>> cases = {
        {"Markdown", MarkdownImporter::blocks(footnotes)},
        {"plain text", PlainTextImporter::blocks("Line one \xc3\n\nLine two *x*\xe2\x82")},
        {"HTML", HTMLImporter::blocks("<html><body><p>Caf\xe9 \xff</p></body></html>")},
    };
    for (const auto& [name, blocks] : cases) {
        ASSERT_FALSE(blocks.empty()) << name;
        std::string text;
        for (const Block& block : blocks) text += block.text();
        EXPECT_TRUE(Text::isValidUTF8(text)) << name;
        // Dropping the bad bytes would also leave valid UTF-8, so this shows that they were
        // replaced.
        EXPECT_NE(text.find("\uFFFD"), std::string::npos) << name;
    }
}

// Tag names are matched whatever their case and inner spaces, and come back in lower case with a
// flag for a closing tag. Tags that carry no style, and comments, give no value.
TEST(MarkdownImporter, Extras) {
    EXPECT_EQ(MarkdownExtras::inlineStyle("< / STRONG >"), (MarkdownExtras::InlineStyle{"strong", true, Marks::strong}));
    EXPECT_EQ(MarkdownExtras::inlineStyle("<kbd class=x>"), (MarkdownExtras::InlineStyle{"kbd", false, Marks::code}));
    EXPECT_EQ(MarkdownExtras::inlineStyle("<span>"), std::nullopt);
    EXPECT_EQ(MarkdownExtras::inlineStyle("<!-- c -->"), std::nullopt);
    EXPECT_EQ(MarkdownExtras::embed("MerMaid"), Block::Embed::mermaid);
    EXPECT_EQ(MarkdownExtras::embed(std::nullopt), std::nullopt);
    EXPECT_TRUE(MarkdownExtras::isFigureHTML("<canvas id=c></canvas><script>draw()</script>"));
    // One iframe is enough to refuse the markup, even beside a drawing that would pass by itself.
    EXPECT_FALSE(MarkdownExtras::isFigureHTML("<svg></svg><iframe src=x>"));
    EXPECT_FALSE(MarkdownExtras::isFigureHTML("<p>text only</p>"));
}

}  // namespace
}  // namespace nivlet::markdown_importer_test
