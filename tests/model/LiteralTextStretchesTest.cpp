#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BlockSketch.h"
#include "model/MarkdownImporter.h"
#include "model/MarkdownStretches.h"
#include "model/PlainTextImporter.h"
#include "support/RepeatedText.h"

namespace nivlet::literal_text_stretches_test {
namespace {

using test::repeated;

using test::sketches;

// Numbered one-line paragraphs, every `blankEvery`th followed by a blank line.
std::string numberedLines(int count, int blankEvery) {
    std::string out;
    char line[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "line %04d \"said\" it's 'x'\n", i);
        out += line;
        if (blankEvery > 0 && i % blankEvery == blankEvery - 1) out += '\n';
    }
    return out;
}

// Two tables whose short rows fill in cells past the document's budget within the second.
std::string tablesFillingCells() {
    const std::string header = "|" + repeated("a|", 200) + "\n|" + repeated("-|", 200) + "\n";
    const std::string rows = repeated("|x|\n", 300);
    return "Sums\n" + header + rows + "\nMore sums\n" + header + rows + "\nafter the tables";
}

// Plain text that does not read as Markdown: each case's blocks, read a stretch at a time, are
// the blocks of one parse of the whole text (kinds, runs, marks, ids, tables), at every size of
// stretch down to one paragraph each.
TEST(LiteralTextStretches, GiveTheBlocksOfOneParse) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty file", ""},
        {"lines without blank lines", "one\ntwo\nthree\n"},
        {"runs of blank lines", "para one\nstill one\n\n\n\npara two\n\n   \n\t\npara three\n\n"},
        {"indented lines", "    looks like code\n\n        deeper\n\n\tand tabbed\n\nflush"},
        {"markup characters", "2 * 3 _x_ [a](b) <b>x</b> &amp; ~~s~~ \\ `tick\n\n#tag\n\n-- dash\n\n+plus\n\n"
                              "= eq\n\n2) two\n\n>quote\n\n<div>\n\n[ref]: /url\n\n***\n\n___\n\n~~~\n\n[ref]"},
        {"heading-like underlines", "Title\n=====\n\nBody\n-----\n\nNext\n***"},
        {"CRLF and CR", "a\r\nb\r\n\r\nc\rd\r\r\ne\r\n"},
        {"very long lines", std::string(200'000, 'x') + "\n\nshort\n\n" + repeated("word *and* ", 30'000)},
        {"formulas across blank lines", "before\n\n$$\nx = 1\n\ny = 2\n$$\n\n$$a+b=c$$\n\nafter\n\n$$\nunclosed"},
        {"tables", "Prices\n| a | b |\n|---|---|\n| x | y |\n\n| c | d |\n|:--|--:|\n| z | w |\nafter"},
        {"tables without blank lines", "Prices\n| a | b |\n|---|---|\n| x | y |\nAfter\nEnd"},
        {"cells filled past the budget", tablesFillingCells()},
        {"definition lines", "term\n: meaning\n: another\n\nnext\n: one"},
        // Past a mark, indentation stays: were the mark skipped, the line would be indented code.
        {"byte order marks", "\xEF\xBB\xBF" "first\n\n\xEF\xBB\xBF" "second\n\n\xEF\xBB\xBF" "    third\n\n\xEF\xBB\xBF"},
        {"bytes that are not UTF-8 and NUL", std::string("bad \xC3 byte\n\na") + '\0' + "b\n\nok"},
        {"hyphenation and transcript markers", "a hyp-\nhenation\n\n\u23FA Answer\n    \u23BF  output\n\nend"},
        {"quotes past the cap", repeated("\"q\" ", 1'100) + "\n\n\"first\" and 'second'"},
        {"many paragraphs", numberedLines(400, 3)},
        {"many lines, one a paragraph", numberedLines(400, 0)},
    };
    for (const auto& [name, text] : cases) {
        ASSERT_FALSE(PlainTextImporter::looksLikeMarkdown(text)) << name;
        const std::string markdown = PlainTextImporter::markdown(text);
        const std::vector<Block> whole = MarkdownImporter::blocks(markdown);
        EXPECT_TRUE(PlainTextImporter::blocks(text) == whole) << name;
        for (const std::size_t stretch : {1, 7, 100, 4096}) {
            const std::vector<Block> pieces = MarkdownImporter::flatBlocks(markdown, stretch);
            EXPECT_TRUE(pieces == whole) << name << ", stretches of " << stretch << " bytes";
            if (pieces != whole) {
                EXPECT_EQ(sketches(pieces), sketches(whole)) << name;
            }
        }
    }
}

TEST(LiteralTextStretches, EndAfterBlankLinesOutsideFences) {
    using MarkdownExtras::stretches;
    const std::string text = "a\n\nb\nc\n\n```math\nx\n\ny\n```\n\nd";
    EXPECT_EQ(stretches(text, 1).ends, (std::vector<std::size_t>{3, 8, 26, 27}));
    EXPECT_EQ(stretches(text, 1).paragraphs, 4u);
    EXPECT_EQ(stretches(text, 10).ends, (std::vector<std::size_t>{26, 27}));
    EXPECT_EQ(stretches(text, 100).ends, (std::vector<std::size_t>{27}));
    EXPECT_EQ(stretches("", 1).ends, (std::vector<std::size_t>{0}));
    // A stretch does not begin with a byte order mark, which the parser would skip there.
    EXPECT_EQ(stretches("a\n\n\xEF\xBB\xBF" "b\n\nc", 1).ends, (std::vector<std::size_t>{9, 10}));
}

}  // namespace
}  // namespace nivlet::literal_text_stretches_test
