#include <gtest/gtest.h>

#include "model/MarkdownExtras.h"
#include "model/MarkdownPrePass.h"

namespace nivlet::markdown_pre_pass_test {
namespace {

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

TEST(MarkdownPrePass, UntouchedTextComesBackByteForByte) {
    const std::string text = "# T\r\n\r\nplain *text* with $5 and [link](x)\r\n";
    EXPECT_EQ(MarkdownExtras::prepare(text), text);
    EXPECT_EQ(MarkdownImporter::cappingNesting(text), text);
    EXPECT_EQ(MarkdownImporter::cappingTables(text), text);
}

TEST(MarkdownPrePass, NestingCap) {
    auto repeat = [](std::string_view unit, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += unit;
        return out;
    };
    const std::vector<Case> cases = {
        {"40 quote markers", repeat(">", 40) + " deep", repeat(">", 32) + "deep"},
        {"32 kept", repeat("> ", 32) + "x", repeat("> ", 32) + "x"},
        {"33 mixed markers cut after the 32nd", repeat("- 1. > ", 11) + "x", repeat("- 1. > ", 10) + "- 1. x"},
        {"only cut lines change", "a\r\n" + repeat(">", 33) + "b", "a\n" + repeat(">", 32) + "b"},
        {"fenced code is text", "```\n" + repeat(">", 40) + "\n```\n" + repeat(">", 33),
         "```\n" + repeat(">", 40) + "\n```\n" + repeat(">", 32)},
    };
    for (const auto& c : cases) EXPECT_EQ(MarkdownImporter::cappingNesting(c.input), c.expected) << c.name;
}

TEST(MarkdownPrePass, TableCaps) {
    auto repeat = [](std::string_view unit, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += unit;
        return out;
    };
    // The 256 columns a row keeps, then the pipes that stay text.
    const std::string kept = "|" + repeat("a|", 255) + "a";
    const std::string wideHeader = "|" + repeat("a|", 255) + "\n|" + repeat("-|", 255) + "\n";
    // Each short row fills in 254 cells; 393 of them stay within the budget.
    const std::string shortRows = repeat("x\n", 393);
    const std::vector<Case> cases = {
        {"an ordinary table", "| a | b |\n|:-|-:|\n| 1 |\n\npara | x", "| a | b |\n|:-|-:|\n| 1 |\n\npara | x"},
        {"pipes past the 256th escaped", kept + "|b|c|", kept + "\\|b\\|c\\|"},
        {"escaped pipes do not count", repeat("\\|", 300), repeat("\\|", 300)},
        {"wide rows in fenced code", "```\n" + repeat("|", 300) + "\n```", "```\n" + repeat("|", 300) + "\n```"},
        {"wide rows inside a quote", "> " + kept + "|b", "> " + kept + "\\|b"},
        {"short rows within the budget", wideHeader + shortRows, wideHeader + shortRows},
        {"the row past the budget starts text", wideHeader + shortRows + "y\nz",
         wideHeader + shortRows + "\ny\nz"},
        {"the budget spans the document's tables", wideHeader + repeat("x\n", 200) + "\n" + wideHeader + shortRows,
         wideHeader + repeat("x\n", 200) + "\n" + wideHeader + repeat("x\n", 193) + "\n" + repeat("x\n", 200)},
        {"a delimiter row without a header is no table", "\n|-|-|-|\n" + shortRows + shortRows,
         "\n|-|-|-|\n" + shortRows + shortRows},
    };
    for (const auto& c : cases) EXPECT_EQ(MarkdownImporter::cappingTables(c.input), c.expected) << c.name;
}

// A paragraph keeps 1,024 quotes the parser may pair; later ones are escaped, code never.
TEST(MarkdownPrePass, QuoteCap) {
    auto repeat = [](std::string_view unit, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += unit;
        return out;
    };
    auto escapedQuotes = [](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = text.find("\\'"); at != std::string::npos; at = text.find("\\'", at + 1)) ++n;
        return n;
    };
    const std::string crowded = "'" + repeat("it's ", 1100);  // 1,101 quotes
    const std::vector<std::pair<const char*, std::string>> unchanged = {
        {"two paragraphs under the cap", repeat("it's ", 1000) + "\n\n" + repeat("it's ", 1000)},
        {"list items, each its own block", repeat("- it's\n", 2000)},
        {"headings", repeat("# it's\n", 2000)},
        {"fenced code", "```\n" + repeat("it's\n", 2000) + "```\n"},
        {"indented code", "text\n\n" + repeat("    it's\n", 2000)},
        {"code spans", repeat("`it's` ", 2000)},
        {"escaped quotes", repeat("\\' ", 2000)},
    };
    for (const auto& [name, text] : unchanged) EXPECT_TRUE(MarkdownImporter::cappingQuotes(text) == text) << name;

    EXPECT_EQ(escapedQuotes(MarkdownImporter::cappingQuotes(crowded)), 77u);
    EXPECT_TRUE(MarkdownImporter::cappingQuotes(crowded).starts_with(crowded.substr(0, 5 * 1023)));
    // Lines of one paragraph count together, whatever their number or indentation; the code spans
    // among them neither count nor change.
    const std::string lines = repeat("it's `a'b` it's\n", 600) + repeat("    it's\n", 100);
    const std::string capped = MarkdownImporter::cappingQuotes(lines);
    EXPECT_EQ(escapedQuotes(capped), 1300u - 1024u);
    EXPECT_EQ(std::count(capped.begin(), capped.end(), '\\'), 1300 - 1024);
    EXPECT_EQ(capped.find("`a\\'b`"), std::string::npos);
    // Escaped backticks open no code span, so the quotes between them count.
    EXPECT_EQ(escapedQuotes(MarkdownImporter::cappingQuotes("\\`" + repeat("it's ", 1100) + "\\`")), 76u);
    // Items numbered other than 1 and lines indented four spaces continue a paragraph.
    EXPECT_EQ(escapedQuotes(MarkdownImporter::cappingQuotes(repeat("2. it's\n", 1100))), 76u);
    EXPECT_EQ(escapedQuotes(MarkdownImporter::cappingQuotes("it's\n" + repeat("    - it's\n", 1100))), 77u);
}

}  // namespace
}  // namespace nivlet::markdown_pre_pass_test
