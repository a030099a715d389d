#include <gtest/gtest.h>

#include <random>

#include "model/DocumentBuilder.h"

namespace nivlet::document_builder_test {
namespace {

using R = nivlet::Run;
const Marks plain{};
const Marks strong = Marks::strong;
const Marks link = Marks::link;

TEST(DocumentBuilderTest, CleaningRuns) {
    struct Case {
        const char* what;
        std::vector<R> input;
        std::vector<R> expected;
    };
    const std::vector<Case> cases{
        {"white space collapses across runs and is trimmed at both ends",
         {R("  Hello "), R(" world  ")}, {R("Hello world")}},
        {"a dropped invisible run does not break the white-space sequence",
         {R("word "), R("\u200B"), R(" next")}, {R("word next")}},
        {"a styled space at the end is dropped", {R("word"), R(" ", strong)}, {R("word")}},
        {"a space before a styled word stays with the plain run",
         {R("word "), R("bold", strong)}, {R("word "), R("bold", strong)}},
        {"a no-break space becomes a space", {R("a\u00A0b")}, {R("a b")}},
        {"a line break inside a run becomes a space", {R("a\nb\r\nc")}, {R("a b c")}},
        {"other space separators too", {R("a\u2003\u3000b\u2028c")}, {R("a b c")}},
        {"a joiner after a letter is kept with it", {R("a\u200Db")}, {R("a\u200Db")}},
        {"a joiner standing alone is dropped", {R("\u200Dab\n\u200Cc")}, {R("ab c")}},
        {"soft hyphen, zero-width space, BOM and object replacement go",
         {R("\uFEFFco\u00ADop\u200Be\uFFFCr")}, {R("cooper")}},
        {"links with different urls stay apart",
         {R("a", link, "https://a"), R("b", link, "https://b")},
         {R("a", link, "https://a"), R("b", link, "https://b")}},
        {"links with equal urls merge", {R("a", link, "https://a"), R(" b", link, "https://a")},
         {R("a b", link, "https://a")}},
        {"control characters leave a url, and a url of them alone goes",
         {R("a", link, "https://a/\x01" "b\f\x7F"), R("b", link, "\x02")}, {R("a", link, "https://a/b"), R("b", link)}},
        {"a url is kept as data, whatever its scheme",
         {R("x", link, "javascript:alert(1)")}, {R("x", link, "javascript:alert(1)")}},
        {"only white space and invisibles", {R(" \u200B "), R("\t", strong)}, {}},
        {"joiners standing together are dropped too", {R("\u200B\u200D\u200C"), R("\u200D\u200C", strong)}, {}},
        {"a mark left alone after a line break goes with the space", {R("a\n\u0301b")}, {R("a b")}},
        {"also when a dropped invisible stood between", {R("a \u200B\u0903b")}, {R("a b")}},
        {"a mark after a dropped invisible joins the letter before", {R("a\u200B\u0301")}, {R("a\u0301")}},
        {"a mark opening the text is kept", {R("\u0301a")}, {R("\u0301a")}},
        {"emoji with modifiers stay whole", {R(" \U0001F44D\U0001F3FD ok")}, {R("\U0001F44D\U0001F3FD ok")}},
    };
    for (const auto& c : cases) EXPECT_EQ(DocumentBuilder::cleaned(c.input), c.expected) << c.what;
}

// Cleaning what was cleaned changes nothing, whatever the mix of marks, joiners, invisibles,
// white space and clusters that join across what cleaning removes.
// Text whose characters outside ASCII each stand alone is cleaned byte by byte; any other text
// by grapheme clusters. A zero-width space at the end sends a text the second way and is itself
// dropped, so both ways must give the same, and the views a parser hands over clean like runs.
TEST(DocumentBuilderTest, CleaningByteByByteEqualsCleaningByClusters) {
    const std::vector<std::string> pieces{"a", "Z", ".", " ", "  ", "\t", "\n", "\r\n", "\v", "\x01",
                                          "\u2019", "\u201C", "\u2014", "\u2026", "\u00E9", "\u4E2D",
                                          "\u6587", "\U0001F600", "\u00A0", "\u0301", "\u200D"};
    std::mt19937 random(16);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    for (int round = 0; round < 50'000; ++round) {
        std::vector<R> runs, byClusters;
        std::vector<RunView> views;
        for (std::size_t r = 0, count = 1 + pick(3); r < count; ++r) {
            std::string text;
            for (std::size_t i = 0, length = pick(8); i < length; ++i) text += pieces[pick(pieces.size())];
            const Marks marks = pick(2) ? plain : strong;
            runs.emplace_back(text, marks);
            byClusters.emplace_back(text + "\u200B", marks);
        }
        for (const R& run : runs) views.push_back({run.text, run.marks, std::nullopt});
        const std::vector<R> expected = DocumentBuilder::cleaned(byClusters);
        ASSERT_EQ(DocumentBuilder::cleaned(runs), expected) << "round " << round;
        ASSERT_EQ(DocumentBuilder::cleaned(views), expected) << "round " << round;
    }
}

TEST(DocumentBuilderTest, CleaningTwiceEqualsCleaningOnce) {
    const std::vector<std::string> pieces{
        "a", "e", " ", "\n", "\r\n", "\t", "\u00A0", "\u2028", "\u0301", "\u0903", "\u200B", "\u200C", "\u200D",
        "\u00AD", "\uFEFF", "\uFFFC", "\u0600", "\U0001F1E6", "\U0001F1E7", "\u1100", "\u1161", "\u11A8",
        "\U0001F44D", "\U0001F3FD", "\u0915", "\u094D", ".", "\u00E9"};
    std::mt19937 random(15);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    for (int round = 0; round < 50'000; ++round) {
        std::vector<R> runs;
        for (std::size_t r = 0, count = 1 + pick(3); r < count; ++r) {
            std::string text;
            for (std::size_t i = 0, length = pick(7); i < length; ++i) text += pieces[pick(pieces.size())];
            runs.emplace_back(std::move(text), pick(2) ? plain : strong);
        }
        const std::vector<R> once = DocumentBuilder::cleaned(runs);
        const std::vector<R> twice = DocumentBuilder::cleaned(once);
        ASSERT_EQ(twice.size(), once.size()) << "round " << round;
        for (std::size_t i = 0; i < once.size(); ++i) {
            ASSERT_EQ(twice[i].text, once[i].text) << "round " << round;  // byte for byte
            ASSERT_EQ(twice[i].marks, once[i].marks) << "round " << round;
        }
    }
}

TEST(DocumentBuilderTest, AddingBlocksByKind) {
    DocumentBuilder b;
    b.add(Block::Kind::separator(), {});                             // nothing before it: ignored
    b.add(Block::Kind::paragraph(), {R(" \u200B\t")});                // nothing readable: no block
    b.add(Block::Kind::paragraph(), {R("\u200B\u200D\u200C")});           // only joiners: no block
    b.add(Block::Kind::paragraph(), {R("\u2026")});                      // punctuation alone stays
    b.add(Block::Kind::heading(1), {R(" Title ")});
    b.add(Block::Kind::separator(), {});
    b.add(Block::Kind::separator(), {});                             // right after another: ignored
    b.add(Block::Kind::code("p\fy\x7F"), {R("\r\n\r\n  print(1)\r\n  \f\r\u2028x\r\n")});  // no controls in a language
    b.add(Block::Kind::code(), {R("  \n \t\n")});                     // blank code: no block
    b.add(Block::Kind::embed(Block::Embed::math), {R("\nx^2\n", strong)});
    b.add(Block::Kind::listItem(0), {R("task")}, true);
    b.add(Block::Kind::listItem(0), {R(" ")}, false);               // not added, so no checkbox anywhere
    b.add(Block::Kind::table({{" ", ""}, {"a\u00A0 b", " c "}}), {});
    b.add(Block::Kind::table({{" "}, {"\u200B"}}), {});             // every row empty: no block
    b.add(Block::Kind::image("  "), {});
    b.add(Block::Kind::image(" alt  text "), {});
    b.add(Block::Kind::separator(), {});

    ASSERT_EQ(b.blocks.size(), 9u);
    EXPECT_EQ(b.blocks[1].id, "b2");  // provisional ids count the blocks so far
    const std::vector<Block> blocks = b.finish();
    ASSERT_EQ(blocks.size(), 8u);  // the trailing separator is removed
    const std::vector<Block> expected{
        Block("b1", Block::Kind::paragraph(), {R("\u2026")}),
        Block("b2", Block::Kind::heading(1), {R("Title")}),
        Block("b3", Block::Kind::separator()),
        Block("b4", Block::Kind::code("py"), {R("  print(1)\n  \n\n\nx", Marks::code)}),
        Block("b5", Block::Kind::embed(Block::Embed::math), {R("x^2")}),
        Block("b6", Block::Kind::listItem(0), {R("task")}, true),
        Block("b7", Block::Kind::table({{"a b", "c"}})),
        Block("b8", Block::Kind::image("alt text")),
    };
    EXPECT_EQ(blocks, expected);
    EXPECT_FALSE(blocks[6].table);
}

TEST(DocumentBuilderTest, ImagesAndTables) {
    DocumentBuilder b;
    b.addImage("", std::string(" pic.png\t"));
    b.addImage("", std::nullopt);
    b.addImage("\u00A0", std::string("  "));
    b.addImage(" A  cat ", std::nullopt);
    // A plain, unaligned table has no detail.
    b.addTable({{{R("h")}}, {{R("x")}}}, {std::nullopt});
    // One strong cell gives the whole table a detail; empty rows are dropped.
    b.addTable({{{R("h1")}, {R("h2")}}, {{R(" ")}, {}}, {{R("a", strong)}, {R(" b ")}}}, {});
    // One aligned column does too.
    b.addTable({{{R("h")}}}, {TableDetail::Alignment::trailing});
    b.addTable({{{R(" ")}}, {}}, {TableDetail::Alignment::center});  // nothing left: no block
    const auto blocks = b.finish();
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[0], Block("b1", Block::Kind::image(""), {}, std::nullopt, std::nullopt, ImageAsset("pic.png")));
    EXPECT_EQ(blocks[1], Block("b2", Block::Kind::image("A cat")));
    EXPECT_EQ(blocks[2], Block("b3", Block::Kind::table({{"h"}, {"x"}})));
    EXPECT_EQ(blocks[3].kind, Block::Kind::table({{"h1", "h2"}, {"a", "b"}}));
    ASSERT_TRUE(blocks[3].table);
    EXPECT_EQ(blocks[3].table->cells,
              (std::vector<std::vector<std::vector<R>>>{{{R("h1")}, {R("h2")}}, {{R("a", strong)}, {R("b")}}}));
    ASSERT_TRUE(blocks[4].table);
    EXPECT_EQ(blocks[4].table->alignments, (std::vector<std::optional<TableDetail::Alignment>>{TableDetail::Alignment::trailing}));
}

TEST(DocumentBuilderTest, FinishTrimsSeparatorsAndNumbersBlocks) {
    DocumentBuilder b;
    b.append(Block::Kind::separator(), {});
    b.append(Block::Kind::separator(), {});
    for (int i = 0; i < 11; ++i) b.append(Block::Kind::paragraph(), {R("p")});
    b.blocks[5].id = "intro";
    b.append(Block::Kind::separator(), {});
    const auto blocks = b.finish();
    ASSERT_EQ(blocks.size(), 11u);
    for (std::size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i].id, "b" + std::to_string(i + 1));
    EXPECT_TRUE(DocumentBuilder().finish().empty());
}

}  // namespace
}  // namespace nivlet::document_builder_test
