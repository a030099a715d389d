#include <gtest/gtest.h>

#include "BlockSketch.h"
#include "model/PlainTextImporter.h"

namespace nivlet::plain_text_importer_test {
namespace {

using test::sketches;
using Sketches = std::vector<std::string>;

TEST(PlainTextImporter, Blocks) {
    const std::vector<std::pair<std::string, Sketches>> cases = {
        {"one\ntwo\nthree", {"p one", "p two", "p three"}},
        {"one\r\ntwo\rthree", {"p one", "p two", "p three"}},
        {"one\ntwo\n\nthree", {"p one two", "p three"}},
        {"\u23FA Answer here\n    \u23BF  tool output\nkeep \u23FA inside", {"p Answer here", "p tool output", "p keep \u23FA inside"}},
        {"a hyp-\nhenation\nBig-\nCapital", {"p a hyphenation", "p Big-", "p Capital"}},
        {"    indented prose\n    all the way\n        deeper line", {"p indented prose", "p all the way", "p deeper line"}},
        {"- top\n\t- nested by a tab\n- back", {"li0 top", "li1 nested by a tab", "li0 back"}},
        {"Intro line\n```\nkeep-\ngoing\n```\nAfter", {"p Intro line", "code keep-\ngoing", "p After"}},
        {"Prices\n| a | b |\n|---|---|\n| x- | y |\n| z | w |", {"p Prices", "table a|b / x-|y / z|w"}},
        {"---\ntitle: Notes\n---\nBody text", {"p Body text"}},
        {"", {}},
        // A line feed ending the text does not make it a text with blank lines.
        {"one\ntwo\nthree\n", {"p one", "p two", "p three"}},
        {"one\r\ntwo\r\n\r\n", {"p one", "p two"}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(sketches(PlainTextImporter::blocks(text)), expected) << text;
}

// Plain text is not Markdown: characters Markdown would read as markup stay as written.
TEST(PlainTextImporter, KeepsMarkupCharactersAsText) {
    const std::vector<std::string> lines = {
        "A List<String> of Vec<u8> values",
        "Use <b>bold</b> & &amp; here",
        "2 * 3 * 4 and snake_case_name and _under_",
        "it`s one tick",
        "[not a link](x) and ~~not struck~~ and \\ backslash",
        "#hashtag",
        "# looks like a heading",  // a Markdown line: the text below is then read as Markdown
    };
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const auto blocks = PlainTextImporter::blocks(lines[i] + "\n\n" + lines[i]);
        ASSERT_EQ(blocks.size(), 2u) << lines[i];
        EXPECT_EQ(blocks[0].text(), lines[i]);
        EXPECT_TRUE(blocks[0].runs.size() == 1 && blocks[0].runs[0].marks.isEmpty()) << lines[i];
    }
    // Text that reads as Markdown keeps its Markdown, but tag-like words stay words.
    const auto markdown = PlainTextImporter::blocks("# Title\n\nSome **bold** with List<String> and `<b>`");
    EXPECT_EQ(sketches(markdown), (Sketches{"h1 Title", "p Some bold with List<String> and <b>"}));
}

// The Markdown sniff looks within one line: backticks on two lines are no code span.
TEST(PlainTextImporter, SniffLooksWithinALine) {
    EXPECT_FALSE(PlainTextImporter::looksLikeMarkdown("def `a\nb` __init__(self)"));
    EXPECT_FALSE(PlainTextImporter::looksLikeMarkdown("**a\nb**"));
    EXPECT_TRUE(PlainTextImporter::looksLikeMarkdown("x\nsome `code` here"));
    EXPECT_TRUE(PlainTextImporter::looksLikeMarkdown("x\r## heading"));
    const auto blocks = PlainTextImporter::blocks("Call `setup\nthen __init__ runs`");
    EXPECT_EQ(sketches(blocks), (Sketches{"p Call `setup", "p then __init__ runs`"}));
}

// Indented code of a Markdown text shows its characters as written, without added backslashes.
TEST(PlainTextImporter, IndentedCodeGetsNoEscapes) {
    const auto blocks = PlainTextImporter::blocks("# Types\n\nA list <b>here</b>:\n\n    List<String> names;\n    <b>x</b>\n\n"
                                                  "- item\n\n    continued <i>item</i>");
    EXPECT_EQ(sketches(blocks), (Sketches{"h1 Types", "p A list <b>here</b>:", "code List<String> names;\n<b>x</b>",
                                          "li0 item", "p continued <i>item</i>"}));
}

TEST(PlainTextImporter, LineHelpers) {
    EXPECT_EQ(PlainTextImporter::cleanedLine("  \u25CF item  \t"), "  item");
    EXPECT_EQ(PlainTextImporter::cleanedLine("x\u00A0"), "x");
    EXPECT_EQ(PlainTextImporter::cleanedLine(std::string(1000, ' ') + "x \t\u2028"), std::string(1000, ' ') + "x");
    EXPECT_EQ(PlainTextImporter::expandingTabs(" \tx"), "    x");
    EXPECT_EQ(PlainTextImporter::expandingTabs("\t  \tx\ty"), "        x\ty");
    EXPECT_EQ(PlainTextImporter::expandingTabs("  x"), "  x");
    EXPECT_EQ(PlainTextImporter::dedented({"   a", "", "  b", " "}), (std::vector<std::string>{" a", "", "b", " "}));
    EXPECT_EQ(PlainTextImporter::dedented({"a", "  b"}), (std::vector<std::string>{"a", "  b"}));
}

}  // namespace
}  // namespace nivlet::plain_text_importer_test
