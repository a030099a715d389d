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
}

// A file that reads as Markdown is read as Markdown, raw HTML and autolinks included: an HTML
// block goes to the HTML importer, a drawing stays a figure, a br tag is a space, style tags
// mark their words and an autolink is a link. Text that is not Markdown keeps its `<` and `*`.
TEST(PlainTextImporter, MarkdownFilesKeepTheirHTML) {
    const std::string readme =
        "# The Project\n"
        "\n"
        "<div align=\"center\"><img src=\"logo.png\" alt=\"The Logo\"></div>\n"
        "\n"
        "<table>\n"
        "<tr><th>Name</th><th>Size</th></tr>\n"
        "<tr><td>alpha</td><td>1 <b>MB</b></td></tr>\n"
        "</table>\n"
        "\n"
        "<svg width=\"20\" height=\"20\"><circle cx=\"10\" cy=\"10\" r=\"8\"/></svg>\n"
        "\n"
        "One<br>line with <b>strong</b> words, <kbd>Ctrl</kbd> and <https://example.com/a>.\n"
        "\n"
        "- an item with <i>slanted</i> text\n"
        "\n"
        "Code keeps its tags: `<b>` and\n"
        "\n"
        "    List<String> names;\n";
    const auto blocks = PlainTextImporter::blocks(readme);
    EXPECT_EQ(sketches(blocks), (Sketches{"h1 The Project", "img(The Logo)", "table Name|Size / alpha|1 MB",
                                          "html <svg width=\"20\" height=\"20\"><circle cx=\"10\" cy=\"10\" r=\"8\"/></svg>",
                                          "p One line with strong words, Ctrl and https://example.com/a.",
                                          "li0 an item with slanted text", "p Code keeps its tags: <b> and",
                                          "code List<String> names;"}));
    ASSERT_EQ(blocks.size(), 8u);
    const std::vector<nivlet::Run> expected = {
        nivlet::Run("One line with "), nivlet::Run("strong", Marks::strong), nivlet::Run(" words, "),
        nivlet::Run("Ctrl", Marks::code), nivlet::Run(" and "),
        nivlet::Run("https://example.com/a", Marks::link, "https://example.com/a"), nivlet::Run(".")};
    EXPECT_EQ(blocks[4].runs, expected);
    EXPECT_EQ(blocks[5].runs[1], nivlet::Run("slanted", Marks::emphasis));

    const std::string plain = "A List<String> of *stars* and <b>tags</b>\n\n2 < 3 and [x](y) stay as written";
    EXPECT_EQ(sketches(PlainTextImporter::blocks(plain)),
              (Sketches{"p A List<String> of *stars* and <b>tags</b>", "p 2 < 3 and [x](y) stay as written"}));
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
    EXPECT_EQ(sketches(blocks), (Sketches{"h1 Types", "p A list here:", "code List<String> names;\n<b>x</b>",
                                          "li0 item", "p continued item"}));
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
