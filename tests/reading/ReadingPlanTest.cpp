/*
 * Checks the lowest layer of a ReadingPlan: how a document's blocks become tokens and sentences,
 * and how both are found again by id. Helpers print a token or sentence as one line, so whole
 * lists can be compared at once, and one mixed document feeds the token, sentence and lookup
 * tests. The rest cover card labels, marks, claims that replace the usual sentence split, text
 * that is empty or not split by spaces, and the options kept by the plan.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "reading/ReadingPlan.h"
#include "reading/PlanDocuments.h"

namespace nivlet::reading_plan_test {
namespace {

using Kind = Block::Kind;
using TokenKind = ReadingPlan::Token::Kind;

using test::block;
using test::documentOf;
using test::para;

// The claimed text ends before start + length: 5 and 8 cover the characters from 5 up to, but not
// including, 13.
Claim claimOn(std::string block, std::int64_t start, std::int64_t length) {
    return Claim("c", Claim::Anchor(Claim::TextSpan{std::move(block), start, length}), true, {});
}

// One line per token: text|kind|block|sentence|flags(S=startsBlock, E=endsSentence, B=endsBlock)|range
std::string describe(const ReadingPlan::Token& t) {
    // Flags appear in the fixed order S, E, B and unset ones leave nothing, so a word in the
    // middle of a sentence prints an empty field.
    std::string flags = std::string(t.startsBlock ? "S" : "") + (t.endsSentence ? "E" : "") + (t.endsBlock ? "B" : "");
    // A card belongs to no sentence and prints "-", which keeps it distinct from a word in
    // sentence 0.
    return t.text + "|" + (t.kind == TokenKind::word ? "w" : "c") + "|" + std::to_string(t.block) + "|" +
           (t.sentence ? std::to_string(*t.sentence) : "-") + "|" + flags + "|" + std::to_string(t.range.location) +
           "+" + std::to_string(t.range.length);
}

std::vector<std::string> describeTokens(const ReadingPlan& plan) {
    std::vector<std::string> out;
    for (const auto& t : plan.tokens) out.push_back(describe(t));
    return out;
}

// id|block|text|tokens|range
std::vector<std::string> describeSentences(const ReadingPlan& plan) {
    // The range can be longer than the printed text, because the text is trimmed and the range is
    // not.
    std::vector<std::string> out;
    for (const auto& s : plan.sentences)
        out.push_back(s.id + "|" + std::to_string(s.block) + "|" + s.text + "|" + std::to_string(s.tokens.lower) + "-" +
                      std::to_string(s.tokens.upper) + "|" + std::to_string(s.range.location) + "+" +
                      std::to_string(s.range.length));
    return out;
}

// A document of every kind: heading, paragraphs, a list, a separator, a table, code, an
// image, embeds and an empty paragraph.
Document mixedDocument() {
    // The separator and the blank b9 produce no tokens but keep their places in the block
    // numbering, so the block numbers of the tokens skip 4 and 8.
    return documentOf({
        block("b1", Kind::heading(1), {Run("Tides and moons")}),
        para("b2", "Hello world. Bye."),
        block("b3", Kind::listItem(0), {Run("First item")}),
        block("b4", Kind::listItem(1, 2), {Run("Nested. Two parts.")}),
        block("b5", Kind::separator()),
        block("b6", Kind::table({{"h1", "h2"}, {"a", "b"}, {"c", "d"}, {"e", "f"}})),
        block("b7", Kind::code(std::string("json")), {Run("{\"a\": 1}", Marks::code)}),
        block("b8", Kind::image("")),
        para("b9", " \n "),
        block("b10", Kind::quote(), {Run("Quoted words")}),
        block("b11", Kind::embed(Block::Embed::math)),
    });
}

TEST(ReadingPlanTest, TokensOfEveryBlockKind) {
    const ReadingPlan plan(mixedDocument());
    // Punctuation stays with its word, and ranges count from the start of the word's own block. A
    // card is a whole block in one token, so it carries all three flags and an empty range at 0.
    // The image has nothing to show as a label and still gets its token.
    const std::vector<std::string> expected{
        "Tides|w|0|0|S|0+5",   "and|w|0|0||6+3",      "moons|w|0|0|EB|10+5",
        "Hello|w|1|1|S|0+5",   "world.|w|1|1|E|6+6",  "Bye.|w|1|2|EB|13+4",
        "First|w|2|3|S|0+5",   "item|w|2|3|EB|6+4",
        "Nested.|w|3|4|SE|0+7", "Two|w|3|5||8+3",     "parts.|w|3|5|EB|12+6",
        "Table \u00B7 4 rows|c|5|-|SEB|0+0",
        "json code|c|6|-|SEB|0+0",
        "|c|7|-|SEB|0+0",
        "Quoted|w|9|6|S|0+6",  "words|w|9|6|EB|7+5",
        "Math|c|10|-|SEB|0+0",
    };
    EXPECT_EQ(describeTokens(plan), expected);
    for (std::size_t i = 0; i < plan.tokens.size(); ++i) EXPECT_EQ(plan.tokens[i].index, static_cast<std::int64_t>(i));
    // The 17 tokens include 4 cards, which are not words, so 13 remain.
    EXPECT_EQ(plan.wordCount(), 13);
}

TEST(ReadingPlanTest, SentencesWithIdsAndSpans) {
    const ReadingPlan plan(mixedDocument());
    // Ids count from 1, while the index of a sentence counts from 0. The cards between s6 and s7
    // hold tokens 11 to 13, so sentence spans leave gaps and cannot be used to walk every token.
    const std::vector<std::string> expected{
        "s1|0|Tides and moons|0-3|0+15",
        "s2|1|Hello world.|3-5|0+13",  // the trailing space stays in the untrimmed span
        "s3|1|Bye.|5-6|13+4",
        "s4|2|First item|6-8|0+10",
        "s5|3|Nested.|8-9|0+8",
        "s6|3|Two parts.|9-11|8+10",
        "s7|9|Quoted words|14-16|0+12",
    };
    EXPECT_EQ(describeSentences(plan), expected);
    // The link must hold both ways: each token inside a sentence's span has to name that sentence.
    for (const auto& s : plan.sentences)
        for (auto t = s.tokens.lower; t < s.tokens.upper; ++t) EXPECT_EQ(plan.tokens[t].sentence, s.index);
}

TEST(ReadingPlanTest, BlockTokenRangesAndLookups) {
    const ReadingPlan plan(mixedDocument());
    using Span = ReadingPlan::TokenSpan;
    // Blocks without tokens are left out of the map, not given an empty span, so the spans run on
    // without gaps from 0 to 17 and a lookup by block id may find nothing.
    const std::map<std::string, Span, std::less<>> expected{
        {"b1", {0, 3}},   {"b2", {3, 6}},   {"b3", {6, 8}},   {"b4", {8, 11}}, {"b6", {11, 12}},
        {"b7", {12, 13}}, {"b8", {13, 14}}, {"b10", {14, 16}}, {"b11", {16, 17}},
    };
    EXPECT_EQ(plan.blockTokens, expected);  // no entry for the separator nor the blank paragraph
    EXPECT_FALSE(plan.tokensOf("b5"));
    EXPECT_FALSE(plan.tokensOf("b9"));
    EXPECT_EQ(plan.tokensOf("b4"), (Span{8, 11}));

    // An id is a lower-case s followed by a number from 1 up to the count of sentences, with
    // nothing after it. A number too large for an integer gives no sentence, where wrapping could
    // have hit a real one.
    const struct {
        const char* id;
        std::optional<std::int64_t> index;
    } lookups[] = {{"s1", 0}, {"s7", 6}, {"s8", std::nullopt}, {"s0", std::nullopt}, {"s", std::nullopt},
                   {"t1", std::nullopt}, {"s1x", std::nullopt}, {"S1", std::nullopt}, {"s-1", std::nullopt},
                   {"s99999999999999999999999", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : lookups) {
        const auto* found = plan.sentence(c.id);
        EXPECT_EQ(found ? std::optional<std::int64_t>(found->index) : std::nullopt, c.index) << c.id;
    }
}

TEST(ReadingPlanTest, CardLabels) {
    // The row count includes the header, so a header and three rows give 4. An absent language
    // gives "Code", while one that is present but blank still goes through the "… code" form.
    const struct {
        Block block;
        const char* label;
    } cases[] = {
        {block("b1", Kind::table({{"h", "i"}, {"a", "b"}, {"c", "d"}, {"e", "f"}})), "Table \u00B7 4 rows"},
        {block("b1", Kind::table({{"only"}})), "Table \u00B7 1 rows"},
        {block("b1", Kind::table({})), "Table \u00B7 0 rows"},
        {block("b1", Kind::code(std::string("json"))), "json code"},
        {block("b1", Kind::code(std::string(""))), " code"},
        {block("b1", Kind::code()), "Code"},
        {block("b1", Kind::image("A tide chart")), "A tide chart"},
        {block("b1", Kind::image("")), ""},
        {block("b1", Kind::embed(Block::Embed::mermaid)), "Diagram"},
        {block("b1", Kind::embed(Block::Embed::math)), "Math"},
        {block("b1", Kind::embed(Block::Embed::html)), "Figure"},
        {para("b1", "Plain text"), "Plain text"},
    };
    for (const auto& c : cases) EXPECT_EQ(cardLabel(c.block), c.label);
}

TEST(ReadingPlanTest, MarksAreTheUnionOverEachWord) {
    // Runs are joined without any space between them, so words can cross run borders. "bo" and
    // "ld" make "bold", which is strong although only its second half is marked, and three runs
    // with different marks make up "halfemlink".
    const Document doc = documentOf({block("b1", Kind::paragraph(),
                                           {nivlet::Run("plain bo"), nivlet::Run("ld half", Marks::strong), nivlet::Run("em", Marks::emphasis),
                                            nivlet::Run("link", Marks::link), nivlet::Run(" end")})});
    const ReadingPlan plan(doc);
    ASSERT_EQ(plan.tokens.size(), 4u);
    EXPECT_EQ(plan.tokens[0].marks, Marks());
    EXPECT_EQ(plan.tokens[1].text, "bold");
    EXPECT_EQ(plan.tokens[1].marks, Marks::strong);
    EXPECT_EQ(plan.tokens[2].text, "halfemlink");
    EXPECT_EQ(plan.tokens[2].marks, (Marks{Marks::strong, Marks::emphasis, Marks::link}));
    EXPECT_EQ(plan.tokens[3].marks, Marks());
}

TEST(ReadingPlanTest, ClaimSpansStandInForSentences) {
    // Two claims cover "One two." and "Three four."; a word before the first claim's end goes
    // to the first, words after the last claim to the last. Claims are listed out of order.
    const std::string text = "Lead One two. Three four. tail words";
    // The claims cover 5 to 13 and 14 to 25. "Lead" starts before 13 and so joins the first. The
    // spans are then stretched to cover the text: s1 from 0 to 14, where the next claim starts,
    // and s2 from 14 to the end at 36. The row claim names no text and changes nothing, and b2,
    // which has no claims, keeps the usual split.
    const Document doc = documentOf({para("b1", text), para("b2", "Other block. Two.")},
                                    std::vector<Claim>{claimOn("b1", 14, 11), claimOn("b1", 5, 8),
                                                       Claim("c", Claim::Anchor(Claim::Row{"b1", 0}), true, {})});
    const ReadingPlan plan(doc);
    const std::vector<std::string> expected{
        "s1|0|Lead One two.|0-3|0+14",
        "s2|0|Three four. tail words|3-7|14+22",
        "s3|1|Other block.|7-9|0+13",
        "s4|1|Two.|9-10|13+4",
    };
    EXPECT_EQ(describeSentences(plan), expected);
    EXPECT_TRUE(plan.tokens[2].endsSentence);

    // A claim range no word reaches is dropped; one lying beyond the text takes the words after
    // the claims, and its span is kept inside the text.
    const Document odd = documentOf({para("b1", "Alpha beta")},
                                    std::vector<Claim>{claimOn("b1", 0, 5), claimOn("b1", 200, 4), claimOn("b1", 100, 3)});
    const ReadingPlan oddPlan(odd);
    // Three claims leave two sentences. A start beyond the text is pulled back to its length, 10,
    // so s1 runs to 10 and s2 has no text and an empty range, yet s2 still owns token 1, "beta".
    EXPECT_EQ(describeSentences(oddPlan), (std::vector<std::string>{"s1|0|Alpha beta|0-1|0+10", "s2|0||1-2|10+0"}));

    // Stored offsets past what a text can hold lie beyond it too: not wrapped onto the text at
    // 2^32, and no end computed past the integer range.
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    // Cut to 32 bits, 2^32 + 6 would become 6, exactly where "beta" begins, and s2 would get a
    // believable but wrong span. Adding the largest start to the largest length would overflow a
    // signed integer, which is undefined behaviour.
    for (const std::int64_t start : {(std::int64_t{1} << 32) + 6, most}) {
        const ReadingPlan far(documentOf({para("b1", "Alpha beta")},
                                         std::vector<Claim>{claimOn("b1", 0, 5), claimOn("b1", start, most)}));
        EXPECT_EQ(describeSentences(far), describeSentences(oddPlan)) << start;
    }
}

TEST(ReadingPlanTest, EmptyDocumentsAndUnsegmentedText) {
    EXPECT_TRUE(ReadingPlan(documentOf({})).tokens.empty());
    const ReadingPlan blank(documentOf({block("b1", Kind::separator()), block("b2", Kind::paragraph(), {nivlet::Run("")})}));
    EXPECT_TRUE(blank.tokens.empty());
    EXPECT_TRUE(blank.sentences.empty());
    EXPECT_TRUE(blank.blockTokens.empty());

    // Japanese is split into words by dictionary; "。" ends a sentence. Offsets are UTF-16.
    const ReadingPlan japanese(documentOf({para("b1", "日本語の文章です。次の文。")}));
    // Lower bounds are used because the number of words depends on the dictionary that splits
    // them.
    ASSERT_GE(japanese.sentences.size(), 2u);
    EXPECT_EQ(japanese.sentences[0].text, "日本語の文章です。");
    EXPECT_GT(japanese.tokens.size(), 2u);

    // Text outside the Basic Multilingual Plane keeps UTF-16 offsets.
    const ReadingPlan emoji(documentOf({para("b1", "\U0001F600 smile")}));
    ASSERT_EQ(emoji.tokens.size(), 2u);
    // The emoji takes two UTF-16 units and the space one, so "smile" starts at 3, not at 2 as a
    // count of characters would give.
    EXPECT_EQ(emoji.tokens[1].range, (Text::Range{3, 5}));
}

TEST(ReadingPlanTest, OptionsAreKept) {
    const ReadingPlan plan(documentOf({para("b1", "Words")}), ReadingPlan::Options(10, 2, 20), false);
    EXPECT_EQ(plan.options, ReadingPlan::Options(10, 2, 20));
    // The order is target, minimum, maximum. Section tests that use the default options depend on
    // these three values.
    EXPECT_EQ(ReadingPlan::Options(), ReadingPlan::Options(600, 150, 900));
    EXPECT_FALSE(plan.isPlanned);
}

}  // namespace
}  // namespace nivlet::reading_plan_test
