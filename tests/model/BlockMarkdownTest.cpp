#include <gtest/gtest.h>

#include "BlockSketch.h"
#include "RoundTrip.h"
#include "model/BlockMarkdown.h"
#include "model/MarkdownImporter.h"

namespace nivlet::block_markdown_test {
namespace {

// Inside a test body `Run` names the test's own member function.
using R = nivlet::Run;

Block block(Block::Kind kind, std::vector<R> runs = {}) { return Block("b1", std::move(kind), std::move(runs)); }

TEST(BlockMarkdown, Text) {
    Block task = block(Block::Kind::listItem(2, 3), {R("milk")});
    task.checked = false;
    Block image = block(Block::Kind::image("a [b] c"));
    Block imageWithSource = image;
    imageWithSource.asset = ImageAsset("pics/my cat.png");
    Block table = block(Block::Kind::table({{"a", "b|c", "d"}, {"1", "2"}}));
    table.table = TableDetail({{{R("a", Marks::strong)}, {R("b|c")}, {R("other")}}},
                              {TableDetail::Alignment::center, TableDetail::Alignment::trailing});
    const std::vector<std::pair<Block, std::string>> cases = {
        {block(Block::Kind::heading(0), {R("Low")}), "# Low"},
        {block(Block::Kind::heading(9), {R("High")}), "###### High"},
        {task, "3. [ ] milk"},
        {block(Block::Kind::paragraph(), {R("a_b [c]")}), "a\\_b \\[c\\]"},
        {block(Block::Kind::paragraph(), {R("bold ", Marks::strong), R("plain")}), "**bold** plain"},
        {block(Block::Kind::paragraph(), {R("x"), R("  ", Marks::strong), R("", Marks::strong)}), "x  "},
        {block(Block::Kind::paragraph(), {R("label", {Marks::link, Marks::emphasis}, "https://x/y")}), "[*label*](https://x/y)"},
        {block(Block::Kind::paragraph(), {R("label", Marks::link)}), "label"},
        {block(Block::Kind::paragraph(), {R("a*b", {Marks::code, Marks::strong})}), "**`a*b`**"},
        {block(Block::Kind::paragraph(), {R("", Marks::code)}), "``"},
        {block(Block::Kind::quote(), {R("said")}), "> said"},
        {block(Block::Kind::code("py"), {R("x = 1")}), "```py\nx = 1\n```"},
        {block(Block::Kind::embed(Block::Embed::math), {R("x^2")}), "```math\nx^2\n```"},
        {block(Block::Kind::embed(Block::Embed::html), {R("<svg></svg>")}), "<svg></svg>"},
        {block(Block::Kind::separator()), "---"},
        {image, "![a \\[b\\] c]()"},
        {imageWithSource, "![a \\[b\\] c](<pics/my cat.png>)"},
        {block(Block::Kind::table({})), ""},
        {table, "| **a** | b\\|c | d |\n| :---: | ---: | --- |\n| 1 | 2 |"},
        {block(Block::Kind::paragraph(), {R("1 | 2")}), "1 | 2"},
    };
    for (const auto& [b, expected] : cases) EXPECT_EQ(BlockMarkdown::text(b), expected) << expected;
}

// What an agent reads as Markdown and sends back must come back as the same block.
TEST(BlockMarkdown, RoundTrip) {
    Block checkedItem = block(Block::Kind::listItem(0), {R("done")});
    checkedItem.checked = true;
    Block styledTable = block(Block::Kind::table({{"h", "k"}, {"1", "2"}}));
    styledTable.table = TableDetail({{{R("h", Marks::emphasis)}, {R("k")}}, {{R("1")}, {R("2")}}},
                                    {TableDetail::Alignment::leading, std::nullopt});
    Block image = block(Block::Kind::image("odd ] alt [x]"));
    image.asset = ImageAsset("a (1).png");
    const std::vector<Block> cases = {
        block(Block::Kind::heading(2), {R("Plain "), R("styled", Marks::emphasis)}),
        block(Block::Kind::heading(1), {R("# not a second marker #")}),
        block(Block::Kind::paragraph(), {R("Text with "), R("code", Marks::code), R(" and "),
                                         R("link", Marks::link, "https://example.com/a_b")}),
        block(Block::Kind::paragraph(), {R("# looks like a heading")}),
        block(Block::Kind::paragraph(), {R("- looks like an item")}),
        block(Block::Kind::paragraph(), {R("+ also an item")}),
        block(Block::Kind::paragraph(), {R("12. looks numbered")}),
        block(Block::Kind::paragraph(), {R("3) numbered too")}),
        block(Block::Kind::paragraph(), {R("> looks quoted")}),
        block(Block::Kind::paragraph(), {R("| looks | like a table |")}),
        block(Block::Kind::paragraph(), {R("---")}),
        block(Block::Kind::paragraph(), {R("<div>not html</div>")}),
        block(Block::Kind::paragraph(), {R("$$x$$: not$e $x$$")}),
        // Markup made of the end of one run and the start of the next.
        block(Block::Kind::paragraph(), {R("a <"), R("p>", Marks::link), R(" &"), R("amp;", Marks::link), R(" -"),
                                         R("- ."), R(".", Marks::link)}),
        block(Block::Kind::paragraph(), {R("<>", {Marks::code, Marks::link}), R("a[", Marks::code)}),
        block(Block::Kind::paragraph(), {R("mail <"), R("`x@y.z>", Marks::code), R(" <=3 <+a@b.c>")}),
        block(Block::Kind::paragraph(), {R("x "), R(": " + std::string(80, '`') + " *y* <b>", Marks::code), R(" z")}),
        block(Block::Kind::paragraph(), {R("escapes * _ ` [ ] ~ \\ stay")}),
        block(Block::Kind::paragraph(), {R("a `tick` inside", Marks::code)}),
        block(Block::Kind::paragraph(), {R("`edge`", Marks::code)}),
        block(Block::Kind::paragraph(), {R("see "), R("this", Marks::link, "https://x.example/a b (c)")}),
        block(Block::Kind::paragraph(), {R("strong", Marks::strong), R(" and "), R("gone", Marks::strike)}),
        block(Block::Kind::listItem(0, 7), {R("- item text")}),
        checkedItem,
        block(Block::Kind::quote(), {R("# quoted heading text")}),
        block(Block::Kind::code("js"), {R("a\n```\nb\n````", Marks::code)}),
        block(Block::Kind::code(), {R("plain", Marks::code)}),
        block(Block::Kind::embed(Block::Embed::mermaid), {R("graph TD\n  A-->B")}),
        block(Block::Kind::embed(Block::Embed::math), {R("e^{i\\pi}")}),
        block(Block::Kind::embed(Block::Embed::html), {R("<svg viewBox=\"0 0 1 1\"><rect/></svg>")}),
        image,
        styledTable,
        block(Block::Kind::table({{"a*b", "c_d"}, {"1", "2"}})),
        // Neighbouring runs that share a mark share its markers.
        block(Block::Kind::paragraph(), {R("Call", Marks::strong), R(" "), R("run()", {Marks::strong, Marks::code}),
                                         R(".", Marks::strong)}),
        // Bold ending in punctuation right before a letter.
        block(Block::Kind::paragraph(), {R("\u6CE8\u610F\uFF1A", Marks::strong), R("\u8FD9\u662F")}),
        block(Block::Kind::paragraph(), {R("Note:", Marks::emphasis), R("word "), R("gone.", Marks::strike), R("x")}),
        // A "!" before a link is no image.
        block(Block::Kind::paragraph(), {R("Wow!"), R("see", Marks::link, "https://x.example/")}),
        block(Block::Kind::paragraph(), {R("He said \"hi\" -- it's... fine")}),
        // A row wider than the header keeps its cells.
        block(Block::Kind::table({{"a", "b"}, {"1", "2", "3"}})),
        // Code whose language a fence would read as an embed stays code.
        block(Block::Kind::code("mermaid"), {R("graph TD\n  A-->B & <C>", Marks::code)}),
        block(Block::Kind::code("Math"), {R("x", Marks::code)}),
        block(Block::Kind::code("html-figure"), {R("<svg></svg>", Marks::code)}),
        block(Block::Kind::code(""), {R("x", Marks::code)}),
        block(Block::Kind::code("p&y"), {R("control \x01 and \b kept\n\n\nafter blank lines", Marks::code)}),
        // A heading's last '#' is escaped once, whether or not its start was escaped already.
        block(Block::Kind::heading(1), {R("#")}),
        block(Block::Kind::heading(2), {R("a #")}),
        block(Block::Kind::heading(2), {R("a \\#")}),
        block(Block::Kind::heading(3), {R("#\\")}),
        // A C1 control has no HTML form an HTML reader keeps: languages a fence can hold take one.
        block(Block::Kind::code(")[\\&amp;\\\\&\\"), {R("C1 \xC2\x92 kept", Marks::code)}),
        // A language opening with tildes after a fence of tildes (it holds a backtick) does not
        // lengthen the fence (found by the import fuzz target).
        block(Block::Kind::code("~~~~`y"), {R("x\n[^1]: note\n$$", Marks::code)}),
    };
    for (const Block& original : cases)
        if (const auto fault = test::roundTripFault(original)) ADD_FAILURE() << *fault;
    // A separator alone is dropped by the builder; it still reads back as a thematic break.
    EXPECT_EQ(BlockMarkdown::text(block(Block::Kind::separator())), "---");
}

TEST(BlockMarkdown, InlineRuns) {
    EXPECT_EQ(BlockMarkdown::runs(""), (std::vector<R>{R("")}));
    EXPECT_EQ(BlockMarkdown::runs("---\nk: v\n---"), (std::vector<R>{R("---\nk: v\n---")}));
    EXPECT_EQ(BlockMarkdown::runs("***"), (std::vector<R>{R("***")}));
    EXPECT_EQ(BlockMarkdown::runs("# Head\n\nbody *em*"),
              (std::vector<R>{R("Head"), R(" "), R("body "), R("em", Marks::emphasis)}));
}

}  // namespace
}  // namespace nivlet::block_markdown_test
