/*
 * Checks how HTML text turns into blocks by comparing results with written-out expectations. Most
 * tests pass a string to `HTMLImporter::blocks` and compare either short sketches of the blocks,
 * their runs of marked text, or counts and kinds. The last test goes one layer down, to the tree
 * and the tag flattening in `HTMLDocument`. The tests share no state beyond `proseLines`, which
 * supplies text long enough to be taken for prose, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "BlockSketch.h"
#include "model/HTMLImporter.h"
#include "platform/HTMLTree.h"

namespace nivlet::html_importer_test {
namespace {

// Inside a test body `Run` names the test's own member function.
using R = nivlet::Run;

using test::sketches;
using Sketches = std::vector<std::string>;

// Each line has 22 words and ends in a line feed, so the count decides whether `readsAsProse`
// accepts the text: one line is refused, ten lines (220 words) pass.
std::string proseLines(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += "The river runs past the old mill and the children watch the boats go by slowly. "
                "They count the sails and wave.\n";
    return text;
}

TEST(HTMLImporter, Blocks) {
    // Each pair is an input and the sketches expected in order; an empty list means that nothing
    // is imported. List numbers follow the items, not the blocks: in
    // `<ol><li></li><li>b</li></ol>` the empty item yields no block but still uses number 1, so
    // `b` is `li0#2`. A `start` that is no number counts from 1.
    const std::vector<std::pair<std::string, Sketches>> cases = {
        {"<body><script>x()</script><form>Name <button>Go</button><input></form><iframe></iframe></body>", {"p Name"}},
        {"text<div>inside</div>more", {"p text", "p inside", "p more"}},
        {"one<br>two", {"p one", "p two"}},
        {"<p>one<br>two</p>", {"p one two"}},
        {"<p><img alt=\"A cat\" src=c.png></p><p>See <img alt=\"A cat\"> here</p>", {"img(A cat)", "p See A cat here"}},
        {"<p><img alt=\"\"></p>", {}},
        {"<figure><img alt=\"Map\"><figcaption>The map</figcaption></figure>", {"img(Map)", "p The map"}},
        {"<h2>Head <em>it</em></h2><hr><h7>x</h7>", {"h2 Head it", "hr", "p x"}},
        {"<ol start=3><li>a<li>b<li>c</ol><ol start=x><li>d</ol><ul><li>e</ul>",
         {"li0#3 a", "li0#4 b", "li0#5 c", "li0#1 d", "li0 e"}},
        {"<ul><li><p>first</p><p>second</p></li><li>t<ul><li>n</li></ul>more</li></ul>",
         {"li0 first", "p second", "li0 t", "li1 n", "p more"}},
        {"<ol><li>a</li><div><li>b</li></div><li>c</li></ol>", {"li0#1 a", "li0#2 b", "li0#3 c"}},
        {"<ol><li></li><li>b</li></ol>", {"li0#2 b"}},
        {"<blockquote><p>a</p><p>b</p><ul><li>c</li></ul></blockquote>", {"q a", "q b", "li0 c"}},
        {"<pre><code class=\"x language-rust\">fn main() {}</code></pre>", {"code(rust) fn main() {}"}},
        {"<pre class=\"lang-go\">go run</pre>", {"code(go) go run"}},
        {"<pre class=\"language-\">" + proseLines(10) + "</pre>", {"code() " + proseLines(10).substr(0, proseLines(10).size() - 1)}},
        {"<table><tr><td>a</td></tr><tr><td>b</td></tr></table>", {"p a", "p b"}},
        {"<table><thead><tr><th>h1</th><th>h2</th></tr></thead><tbody><tr><td>1</td><td> 2 </td></tr></tbody></table>",
         {"table h1|h2 / 1|2"}},
        {"<table><tr><td><p>a</p></td><td>b</td></tr></table>", {"p a", "p b"}},
        {"<table role=Presentation><tr><td>a</td><td>b</td></tr></table>", {"p a", "p b"}},
        {"<nav><ul><li>Home</li></ul></nav><main><p>Body</p></main>", {"li0 Home", "p Body"}},
        {"<html><head><title>t</title></head><body></body></html>", {}},
    };
    for (const auto& [html, expected] : cases) EXPECT_EQ(sketches(HTMLImporter::blocks(html)), expected) << html;
}

TEST(HTMLImporter, InlineRuns) {
    // The inner `a` without an href replaces the outer link's target rather than inheriting `o`,
    // so `in` is a link with no target. `s` adds no mark, yet its text stays, and the spaces in
    // `code` collapse to one.
    const auto blocks = HTMLImporter::blocks(
        "<p><b>bold</b> <i>it</i> <code>a   b</code> <a href=\"u\">link <em>em</em></a> <a>bare</a> "
        "<a href=\"o\">out <a>in</a></a><s>kept</s></p>");
    ASSERT_EQ(blocks.size(), 1u);
    const std::vector<R> expected = {
        R("bold", Marks::strong), R(" "), R("it", Marks::emphasis), R(" "), R("a b", Marks::code), R(" "),
        R("link ", Marks::link, "u"), R("em", {Marks::link, Marks::emphasis}, "u"), R(" "),
        R("bare", Marks::link), R(" "), R("out ", Marks::link, "o"), R("in", Marks::link), R("kept"),
    };
    EXPECT_EQ(blocks[0].runs, expected);
}

// Spaces and control characters around an href, and line breaks and tabs inside it, are not part
// of the URL, as in a browser; Block Markdown could not write them back either.
TEST(HTMLImporter, LinkTargetsAreTrimmed) {
    // The first href loses its outer blanks, then its inner CR, LF and tab, while the inner space
    // stays: `v w\r\nx\ty` becomes `v wxy`. The second is empty once trimmed and equals a link
    // built without a target.
    const auto blocks = HTMLImporter::blocks("<p><a href=\" \tv w\r\nx\ty\n \">in</a> <a href=\" \">blank</a></p>");
    ASSERT_EQ(blocks.size(), 1u);
    const std::vector<R> expected = {R("in", Marks::link, "v wxy"), R(" "), R("blank", Marks::link)};
    EXPECT_EQ(blocks[0].runs, expected);
}

TEST(HTMLImporter, PreformattedProseIsReadAsPlainText) {
    const std::string prose = proseLines(10);
    // Lines without a blank line between them are paragraphs each, whether or not the text ends
    // in a line feed.
    const auto asProse = HTMLImporter::blocks("<pre>" + prose + "</pre>");
    ASSERT_EQ(asProse.size(), 10u);
    EXPECT_TRUE(asProse[0].kind.is<Block::Kind::Paragraph>());
    EXPECT_EQ(HTMLImporter::blocks("<pre>" + prose.substr(0, prose.size() - 1) + "</pre>"), asProse);
    // The same prose inside a `code` element stays one code block, because that element outweighs
    // how the text reads.
    const auto asCode = HTMLImporter::blocks("<pre><code>" + prose + "</code></pre>");
    ASSERT_EQ(asCode.size(), 1u);
    EXPECT_TRUE(asCode[0].kind.is<Block::Kind::Code>());
    // Prose that holds tag-like words and markup characters keeps them as text.
    const auto literal = HTMLImporter::blocks("<pre>" + prose + "A List&lt;String&gt; of *items* and_names here.\n</pre>");
    // The entities are decoded once and the result is not parsed again, so `<String>` is no tag
    // and `*items*` gets no emphasis.
    EXPECT_EQ(literal.back().text(), "A List<String> of *items* and_names here.");

    EXPECT_TRUE(HTMLImporter::readsAsProse(prose));
    EXPECT_FALSE(HTMLImporter::readsAsProse(proseLines(1)));  // too few words
    std::string code;
    // Sixty lines give far more words than the accepted prose has, so it is not the length that
    // gets this text refused.
    for (int i = 0; i < 60; ++i) code += "if (a[i] == b) { x = y; } // compare the two values here.\n";
    EXPECT_FALSE(HTMLImporter::readsAsProse(code));
}

// A `pre` read as Markdown may hold raw HTML with a `pre` of its own, each level one level of
// entities deeper: four levels are read as text, the fifth is code, so a text cannot make the
// importers recurse by its size.
TEST(HTMLImporter, PreformattedMarkdownNestsAFewLevels) {
    // Works character by character in one pass, so an `&` it has just written is not escaped
    // again. Each further call adds one level: `<` becomes `&lt;`, then `&amp;lt;`.
    auto escaped = [](const std::string& text) {
        std::string out;
        for (const char c : text) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
        return out;
    };
    std::string markdown = "# Level 0\n\n" + proseLines(10);
    // Builds from the inside out: level 0 ends up innermost and level 8 outermost. Every level
    // carries its own ten lines of prose, so that each `pre` would read as text if depth alone did
    // not stop it.
    for (int level = 1; level <= 8; ++level)
        markdown = "# Level " + std::to_string(level) + "\n\n" + proseLines(10) + "\n<pre>" + escaped(markdown) + "</pre>\n";
    const auto blocks = HTMLImporter::blocks("<pre>" + escaped(markdown) + "</pre>");
    std::vector<std::string> headings;
    std::size_t code = 0;
    for (const Block& block : blocks) {
        if (block.isHeading()) headings.push_back(block.text());
        if (block.kind.is<Block::Kind::Code>()) ++code;
    }
    // The outer `pre` holds level 8, so the four levels read as text are 8 to 5. Level 4 sits in
    // the fifth `pre`, and everything below it stays inside that one code block.
    EXPECT_EQ(headings, (std::vector<std::string>{"Level 8", "Level 7", "Level 6", "Level 5"}));
    ASSERT_EQ(code, 1u);
    // The heading marker is still in the text, which shows that the fifth level was not parsed as
    // Markdown.
    EXPECT_TRUE(blocks.back().text().starts_with("# Level 4")) << blocks.back().text().substr(0, 40);
}

TEST(HTMLImporter, DeepNestingKeepsText) {
    // Puts one numbered word at every depth, so a lost level shows up as a missing word.
    auto nested = [](int depth) {
        std::string html = "<body>";
        for (int i = 0; i < depth; ++i) html += "<div><span>w" + std::to_string(i) + "</span>";
        for (int i = 0; i < depth; ++i) html += "</div>";
        return html + "</body>";
    };
    for (const int depth : {300, 5000}) {
        const auto blocks = HTMLImporter::blocks(nested(depth));
        std::string all;
        // The space after each block lets the searches below end in a space, which keeps `w299`
        // from matching `w2990` in the deeper input.
        for (const auto& block : blocks) all += block.text() + " ";
        EXPECT_NE(all.find("w0 "), std::string::npos) << depth;
        EXPECT_NE(all.find("w299 "), std::string::npos) << depth;
        EXPECT_NE(all.find("w" + std::to_string(depth - 1) + " "), std::string::npos) << depth;
    }
}

TEST(HTMLTree, FlattensOnlyBeyondTheBound) {
    EXPECT_EQ(HTMLDocument::flattenedBeyond("<div><p>a<p>b</div>", 1), std::nullopt);
    // With a bound of 1 the inner `div` is too deep, so its start and end tags each become a
    // space. The quoted `>` does not end the tag, and `br` is kept.
    EXPECT_EQ(HTMLDocument::flattenedBeyond("<div><div x='>'>a</div><br></div>", 1), "<div> a <br></div>");
    // The script's text goes with its tags, and the `<b` inside it is not taken for a tag.
    EXPECT_EQ(HTMLDocument::flattenedBeyond("<b><i><script>if (a<b) {}</script>t</i></b>", 1), "<b>   t </b>");
    auto document = HTMLDocument::parse("<p class=' a  b '>x<!--c--><b>y</b></p><UNKNOWN-Tag>z</unknown-tag>");
    HTMLNode* body = document.body();
    ASSERT_NE(body, nullptr);
    // Matches come in document order, not selector order: `p` is first although it is named last.
    // Case and the blanks around commas make no difference.
    const auto found = body->select("b , unknown-tag, P");
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0]->classNames(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(found[2]->name, "unknown-tag");
    // The comment leaves no gap between `x` and `y`, while the end of the paragraph puts a space
    // before `z`.
    EXPECT_EQ(body->collapsedText(), "xy z");
}

}  // namespace
}  // namespace nivlet::html_importer_test
