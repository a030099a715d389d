/*
 * Checks how a range of words in a reading plan is described, stored and found again after the
 * document changes. A plan numbers its words and cards as tokens; a range holds token numbers, the
 * quoted words, perhaps a table row, and a place given as block identifiers with word positions.
 * Settling a range against a newer plan uses the place and the quote to compute fresh token
 * numbers, or gives nothing. The later tests cover the parts this relies on: searching for a
 * quote, reading words and cards, converting between tokens and places, overlap and JSON. The last
 * one maps tokens to positions in drawn text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reading/PlanDocuments.h"
#include "reading/ReadingPlan.h"

namespace nivlet::word_range_test {
namespace {

using test::block;
using test::documentOf;
using test::heading;
using test::para;
using Place = WordRange::Place;

// "first-last quote @block:word-endBlock:endWord", or "gone".
std::string describe(const std::optional<WordRange>& range) {
    // Turning a missing range into text lets the tables hold plain strings and compare both
    // outcomes in the same way.
    if (!range) return "gone";
    std::string out = std::to_string(range->first) + "-" + std::to_string(range->last) + " " + range->quote;
    // Row and place are written only when set, so a range that gains or loses one of them no
    // longer matches its expected text.
    if (range->row) out += " row " + std::to_string(*range->row);
    if (range->place)
        out += " @" + range->place->block + ":" + std::to_string(range->place->word) + "-" + range->place->endBlock +
               ":" + std::to_string(range->place->endWord);
    return out;
}

// These builders keep each block's identifier fixed while a test changes its text or position,
// which is how an edited block is told from a new one.
Block tides() { return heading("b1", 1, "Tides"); }
Block moonText() { return para("b2", "The moon pulls the sea. High tide follows the moon around the earth."); }
Block lowTide() { return para("b3", "Low tide comes six hours later."); }
// Only the last cell can vary, so a changed table differs in its second body row. The first inner
// list is the header and is not counted: row 0 is High and row 1 is Low.
Block tideTable(std::string lastCell = "6 h") {
    return block("b4", Block::Kind::table({{"Tide", "Time"}, {"High", "0 h"}, {"Low", std::move(lastCell)}}));
}
Block code(std::string text) { return block("b5", Block::Kind::code(), {Run(std::move(text))}); }

// Tokens: Tides 0 | The 1 moon 2 pulls 3 the 4 sea. 5 High 6 tide 7 follows 8 the 9 moon 10
// around 11 the 12 earth. 13 | Low 14 … later. 19 | table card 20 | code card 21.
ReadingPlan original() { return ReadingPlan(documentOf({tides(), moonText(), lowTide(), tideTable(), code("x = 1")})); }

TEST(WordRangeTest, RangesReanchorAfterTheEditsAReaderMeets) {
    const ReadingPlan before = original();
    // Block b2 starts at token 1, so tokens 8 to 10 are its words 7 to 9.
    const WordRange quote = before.wordRange(8, 10, std::nullopt);
    ASSERT_EQ(describe(quote), "8-10 follows the moon @b2:7-b2:9");
    // Crosses a block border: token 12 is word 11 of b2, and token 15 is word 1 of b3, which
    // starts at 14. The quote joins the two blocks with one space.
    const WordRange twoBlocks = before.wordRange(12, 15, std::nullopt);
    ASSERT_EQ(describe(twoBlocks), "12-15 the earth. Low tide @b2:11-b3:1");
    // A table is one token however many rows it has, so the row number has to say which part is
    // meant.
    const WordRange row = before.wordRange(20, 20, 1);
    ASSERT_EQ(describe(row), "20-20 Low \u00B7 6 h row 1 @b4:0-b4:0");
    const WordRange codeCard = before.wordRange(21, 21, std::nullopt);
    ASSERT_EQ(describe(codeCard), "21-21 x = 1 @b5:0-b5:0");

    // Each row edits the original document and lists what the four ranges become. Edits outside b2
    // leave the places as they were and shift just the token numbers. Words inserted in b2 move
    // the quote to a new place: in the "round moon" text it goes from word 7 to word 9. The range
    // over two blocks is given up once its place no longer reads the same, even when its words
    // still stand side by side. A changed row or code text also ends its range.
    const struct {
        const char* edit;
        std::vector<Block> blocks;
        std::string quote, twoBlocks, row, code;
    } cases[] = {
        {"nothing changed", {tides(), moonText(), lowTide(), tideTable(), code("x = 1")},
         "8-10 follows the moon @b2:7-b2:9", "12-15 the earth. Low tide @b2:11-b3:1", "20-20 Low \u00B7 6 h row 1 @b4:0-b4:0",
         "21-21 x = 1 @b5:0-b5:0"},
        {"words inserted in an earlier block",
         {heading("b1", 1, "Tides and currents"), moonText(), lowTide(), tideTable(), code("x = 1")},
         "10-12 follows the moon @b2:7-b2:9", "14-17 the earth. Low tide @b2:11-b3:1",
         "22-22 Low \u00B7 6 h row 1 @b4:0-b4:0", "23-23 x = 1 @b5:0-b5:0"},
        {"a paragraph inserted before",
         {tides(), para("b6", "An added opening paragraph."), moonText(), lowTide(), tideTable(), code("x = 1")},
         "12-14 follows the moon @b2:7-b2:9", "16-19 the earth. Low tide @b2:11-b3:1",
         "24-24 Low \u00B7 6 h row 1 @b4:0-b4:0", "25-25 x = 1 @b5:0-b5:0"},
        {"words inserted before the quote in its block",
         {tides(), para("b2", "The round moon pulls the sea gently. High tide follows the moon around the earth."),
          lowTide(), tideTable(), code("x = 1")},
         "10-12 follows the moon @b2:9-b2:11", "gone", "22-22 Low \u00B7 6 h row 1 @b4:0-b4:0", "23-23 x = 1 @b5:0-b5:0"},
        {"the block edited around the quote",
         {tides(), para("b2", "Everyone knows that high water follows the moon around us."), lowTide(), tideTable(),
          code("x = 1")},
         "6-8 follows the moon @b2:5-b2:7", "gone", "17-17 Low \u00B7 6 h row 1 @b4:0-b4:0", "18-18 x = 1 @b5:0-b5:0"},
        {"the block moved", {tides(), lowTide(), tideTable(), moonText(), code("x = 1")},
         "15-17 follows the moon @b2:7-b2:9", "gone", "7-7 Low \u00B7 6 h row 1 @b4:0-b4:0", "21-21 x = 1 @b5:0-b5:0"},
        {"the quote twice in the block, the nearer one taken",
         {tides(), para("b2", "Sea follows the moon and so high tide also follows the moon around."), lowTide(),
          tideTable(), code("x = 1")},
         "10-12 follows the moon @b2:9-b2:11", "gone", "20-20 Low \u00B7 6 h row 1 @b4:0-b4:0", "21-21 x = 1 @b5:0-b5:0"},
        {"the quote gone, the table row and the code changed",
         {tides(), para("b2", "The moon pulls the sea."), lowTide(), tideTable("7 h"), code("x = 2")}, "gone", "gone",
         "gone", "gone"},
        {"the quote's words cut differently", {tides(), para("b2", "Tide follows the moonlight."), lowTide()}, "gone",
         "gone", "gone", "gone"},
        {"blocks deleted", {tides(), lowTide()}, "gone", "gone", "gone", "gone"},
        {"everything deleted", {}, "gone", "gone", "gone", "gone"},
    };
    // Settling leaves the range itself unchanged, as the ranges are const, so each edit is applied
    // to the original anchors and not to the result of the row before.
    for (const auto& c : cases) {
        const ReadingPlan after(documentOf(c.blocks));
        EXPECT_EQ(describe(quote.settled(after)), c.quote) << c.edit;
        EXPECT_EQ(describe(twoBlocks.settled(after)), c.twoBlocks) << c.edit;
        EXPECT_EQ(describe(row.settled(after)), c.row) << c.edit;
        EXPECT_EQ(describe(codeCard.settled(after)), c.code) << c.edit;
    }
}

TEST(WordRangeTest, AnchorsWithoutAPlace) {
    const ReadingPlan plan = original();
    // Its token numbers still read as the quote in this plan, which is all that is needed to stand
    // without a place.
    const WordRange old(8, 10, "follows the moon", std::nullopt, std::nullopt);
    EXPECT_TRUE(old.stands(plan));
    EXPECT_EQ(describe(old.settled(plan)), "8-10 follows the moon @b2:7-b2:9");  // gains a place
    // The first row has numbers that are off by one, and without a place no block is known to
    // search. The reversed, negative and past-the-end rows carry an empty quote, which is also
    // what the plan returns for such spans, so comparing quotes alone would accept them. The
    // bounds must be checked as well; the last token is 21.
    const struct {
        WordRange range;
        const char* settled;
    } cases[] = {
        {WordRange(9, 11, "follows the moon", std::nullopt, std::nullopt), "gone"},  // no search without a place
        {WordRange(10, 8, "", std::nullopt, std::nullopt), "gone"},
        {WordRange(-1, 2, "", std::nullopt, std::nullopt), "gone"},
        {WordRange(21, 22, "", std::nullopt, std::nullopt), "gone"},
        {WordRange(20, 20, "High \u00B7 0 h", 0, std::nullopt), "20-20 High \u00B7 0 h row 0 @b4:0-b4:0"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(c.range.settled(plan)), c.settled) << describe(c.range);
    // Text compares by canonical equivalence: a decomposed accent reads as the precomposed one.
    const ReadingPlan cafe(documentOf({para("b1", "Un caf\u00e9 noir")}));
    // Tokens 1 and 2 are the accented word and "noir"; the plan holds the accent precomposed and
    // the quote holds it decomposed.
    EXPECT_TRUE(WordRange(1, 2, "cafe\u0301 noir", std::nullopt, std::nullopt).stands(cafe));
}

TEST(WordRangeTest, NearestOccurrence) {
    // Word tokens: a0 b1 a2 c3 a4 b5 c6 the7 cats8 sat9 xé10 xé11.
    const ReadingPlan plan(documentOf({para("b1", "a b a c a b c the cats sat x\u00e9 x\u00e9")}));
    // Spans the whole plan, which is a single block here.
    const ReadingPlan::TokenSpan block{0, static_cast<std::int64_t>(plan.tokens.size())};
    using Found = std::optional<std::pair<std::int64_t, std::int64_t>>;
    // Distance is counted from the wanted token to the first token of a match, and the earlier
    // match wins a tie. For "a" near 3 the matches at 2 and 4 are both one away, so 2 is taken.
    // The wanted token may lie outside the plan: 20 still finds the last match, at 11. An empty
    // quote finds nothing.
    const struct {
        const char* quote;
        std::int64_t near;
        Found found;
    } cases[] = {
        {"a b", 2, Found({{0, 1}})},  // distances 2 and 2: the earlier one
        {"a b", 3, Found({{4, 5}})},  // distances 3 and 1: the later one
        {"a", 3, Found({{2, 2}})},    // "a" inside "cats" and "sat" is no word of its own
        {"a", 1, Found({{0, 0}})},
        {"the cat", 7, Found()},      // ends inside "cats"
        {"he cats", 7, Found()},      // starts inside "the"
        {"cats sat", 0, Found({{8, 9}})},
        {"x\u00e9", 20, Found({{11, 11}})},
        {"x\u00e9", 0, Found({{10, 10}})},
        {"xe\u0301", 10, Found()},  // a literal match: no canonical equivalence in the search
        {"", 0, Found()},
        {"d", 0, Found()},
    };
    for (const auto& c : cases) EXPECT_EQ(plan.nearestOccurrence(c.quote, block, c.near), c.found) << c.quote;
    // An empty span has nothing to search, although token 0 of the plan would match.
    EXPECT_EQ(plan.nearestOccurrence("a", {0, 0}, 0), Found());
    const ReadingPlan cards(documentOf({code("a b")}));
    EXPECT_EQ(cards.nearestOccurrence("a b", {0, 1}, 0), Found());  // a card has no words to find
}

TEST(WordRangeTest, QuotesAndCardWords) {
    // Tokens: "Hello," 0, "world" 1, the first table 2, "Bye" 3, "now." 4, the second table 5.
    const ReadingPlan plan(documentOf({para("b1", "Hello,  world"), tideTable(), para("b2", "Bye now."),
                                       block("b3", Block::Kind::table({{"A", "", "C"}, {"", ""}, {"x", "y"}}))}));
    // Inside a block the text is taken as written, so the two spaces after "Hello," stay. Between
    // blocks there is one space, and a card in the span adds neither words nor a second space. A
    // card alone, a reversed span and a span reaching outside tokens 0 to 5 all give an empty
    // quote.
    const struct {
        std::int64_t first, last;
        const char* quote;
    } quotes[] = {
        {0, 1, "Hello,  world"}, {0, 3, "Hello,  world Bye"}, {1, 4, "world Bye now."}, {2, 2, ""},
        {0, 5, "Hello,  world Bye now."}, {1, 0, ""}, {-1, 1, ""}, {0, 6, ""},
    };
    for (const auto& c : quotes) EXPECT_EQ(plan.quote(c.first, c.last), c.quote) << c.first << "-" << c.last;

    using Words = std::optional<std::string>;
    // Cells are joined by a middle dot and rows by a line break, header first. Empty cells are
    // dropped with their separator, so "A", "", "C" reads as two cells, and a row of empty cells
    // leaves an empty line. Asked for by number, that row gives an empty string, which differs
    // from the missing value for a row past the end, a word token or a token outside the plan.
    const struct {
        std::int64_t token;
        std::optional<std::int64_t> row;
        Words words;
    } cards[] = {
        {2, std::nullopt, Words("Tide \u00B7 Time\nHigh \u00B7 0 h\nLow \u00B7 6 h")},
        {2, 0, Words("High \u00B7 0 h")},
        {2, 1, Words("Low \u00B7 6 h")},
        {2, 2, Words()},
        {5, std::nullopt, Words("A \u00B7 C\n\nx \u00B7 y")},
        {5, 0, Words("")},
        {0, std::nullopt, Words()},
        {6, std::nullopt, Words()},
        {-1, std::nullopt, Words()},
    };
    for (const auto& c : cards) EXPECT_EQ(plan.cardWords(c.token, c.row), c.words) << c.token;
    // A code card gives its source text unchanged.
    EXPECT_EQ(ReadingPlan(documentOf({code("print(1)")})).cardWords(0, std::nullopt), "print(1)");

    // A lone card stores its words as its quote; a span holding a card stores the words around it.
    EXPECT_EQ(plan.wordRange(2, 2, 1).quote, "Low \u00B7 6 h");
    EXPECT_EQ(plan.wordRange(2, 2, std::nullopt).quote, "Tide \u00B7 Time\nHigh \u00B7 0 h\nLow \u00B7 6 h");
    EXPECT_EQ(plan.wordRange(1, 3, std::nullopt).quote, "world Bye");
}

TEST(WordRangeTest, PlacesAndRangesOfBlocksAndSentences) {
    const ReadingPlan plan = original();
    // Token 6 is word 5 of b2, since that block starts at 1. The next line ends at token 22, one
    // past the last, and a place is refused instead of being cut short.
    EXPECT_EQ(plan.place(6, 15), (Place{"b2", 5, "b3", 1}));
    EXPECT_EQ(plan.place(6, 22), std::nullopt);
    // For a single token the position is clamped into the plan: 100 becomes the last token and -3
    // the first. An empty plan has no token to clamp to, so it gives nothing.
    EXPECT_EQ(plan.placeOf(100), (Place{"b5", 0, "b5", 0}));
    EXPECT_EQ(plan.placeOf(-3), (Place{"b1", 0, "b1", 0}));
    EXPECT_EQ(ReadingPlan(documentOf({})).placeOf(0), std::nullopt);

    // Only the start of a place is looked up: b2 begins at token 1, so word 4 is token 5. A word
    // number outside the block is held to its first or last word, while an unknown block gives
    // nothing.
    EXPECT_EQ(plan.token(Place{"b2", 4, "b3", 0}), 5);
    EXPECT_EQ(plan.token(Place{"b2", 40, "b2", 40}), 13);  // kept inside its block
    EXPECT_EQ(plan.token(Place{"b2", -4, "b2", 0}), 1);
    EXPECT_EQ(plan.token(Place{"b9", 0, "b9", 0}), std::nullopt);

    EXPECT_EQ(describe(plan.wordRangeOfBlock("b3")), "14-19 Low tide comes six hours later. @b3:0-b3:5");
    EXPECT_EQ(plan.wordRangeOfBlock("b9"), std::nullopt);
    // Sentences are counted from 0 across the whole plan, and the heading is sentence 0.
    EXPECT_EQ(describe(plan.wordRangeOfSentence(1)), "1-5 The moon pulls the sea. @b2:0-b2:4");
    EXPECT_EQ(plan.wordRangeOfSentence(9), std::nullopt);
    // Both ends move outward to their block's borders: 3 goes back to 1, where b2 begins, and 15
    // on to 19, where b3 ends. The quote and place are built anew for the wider span.
    EXPECT_EQ(describe(plan.wholeBlocks(plan.wordRange(3, 15, std::nullopt))),
              "1-19 The moon pulls the sea. High tide follows the moon around the earth. Low tide comes six hours "
              "later. @b2:0-b3:5");
    // Widening drops the row, because the whole block is the whole table, header included.
    EXPECT_EQ(describe(plan.wholeBlocks(plan.wordRange(20, 20, 1))), "20-20 Tide \u00B7 Time\nHigh \u00B7 0 h\nLow \u00B7 6 h @b4:0-b4:0");
    EXPECT_EQ(plan.wholeBlocks(WordRange(0, 40, "", std::nullopt, std::nullopt)), std::nullopt);
    // A range includes its last token, while an index span ends one past it, so 3 to 5 becomes {3,
    // 6}.
    EXPECT_EQ(WordRange(3, 5, "", std::nullopt, std::nullopt).tokens(), (IndexSpan{3, 6}));
}

TEST(WordRangeTest, Overlap) {
    const auto range = [](std::int64_t first, std::int64_t last, std::optional<std::int64_t> row = std::nullopt) {
        // Quote and place are left empty because overlap depends on tokens and rows alone.
        return WordRange(first, last, "", row, std::nullopt);
    };
    // Sharing one end token is enough to overlap. Rows keep two ranges apart only when both are
    // that single card with different rows. A range without a row covers all of them, and in the
    // last case 6 to 7 holds more than the card, so its row does not narrow it.
    const struct {
        WordRange a, b;
        bool overlaps;
    } cases[] = {
        {range(1, 3), range(3, 5), true},   {range(1, 3), range(4, 5), false}, {range(4, 5), range(1, 3), false},
        {range(1, 9), range(4, 5), true},   {range(7, 7), range(7, 7), true},  {range(7, 7, 1), range(7, 7, 1), true},
        {range(7, 7, 1), range(7, 7, 2), false}, {range(7, 7), range(7, 7, 2), true},
        {range(6, 7, 1), range(7, 7, 2), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.overlaps(c.b), c.overlaps) << describe(c.a) << " / " << describe(c.b);
        // Asked both ways round, since the answer must not depend on which range is the receiver.
        EXPECT_EQ(c.b.overlaps(c.a), c.overlaps) << describe(c.b) << " / " << describe(c.a);
    }
}

TEST(WordRangeTest, StoredJsonRoundTripsByteForByte) {
    // The stored form has a fixed key order, leaves out an absent row or place, and writes slashes
    // and non-ASCII letters unescaped. The last string shows that decoding does not judge the
    // numbers: a negative, reversed range survives here and is turned down when it is settled.
    const char* stored[] = {
        R"({"first":8,"last":10,"quote":"follows the moon","place":{"block":"b2","word":7,"endBlock":"b2","endWord":9}})",
        R"({"first":20,"last":20,"quote":"Low · 6 h","row":1,"place":{"block":"b4","word":0,"endBlock":"b4","endWord":0}})",
        R"({"first":0,"last":1,"quote":"\"Quoted\" words\n\tand a/slash, café ☾"})",
        R"({"first":-4,"last":-9,"quote":""})",
    };
    for (const char* json : stored) EXPECT_EQ(WordRange::decoded(json).encoded(), json);

    const WordRange decoded = WordRange::decoded(stored[1]);
    EXPECT_EQ(decoded, WordRange(20, 20, "Low \u00B7 6 h", 1, Place{"b4", 0, "b4", 0}));
    // Reading is looser than writing: keys may come in any order, null counts as absent and
    // unknown keys are ignored. Encoding then brings the text back to the fixed form.
    EXPECT_EQ(WordRange::decoded(R"({"place":null,"quote":"x","row":null,"last":2,"first":1,"extra":[]})").encoded(),
              R"({"first":1,"last":2,"quote":"x"})");

    // Missing required keys, wrong types, a fractional number, an incomplete place, a top level
    // that is no object and text that is no JSON must all end in the same error type, so a caller
    // has one thing to catch. A null is accepted for an absent place but not for a field inside
    // one.
    const char* broken[] = {
        R"({"last":2,"quote":"x"})",
        R"({"first":1,"last":2})",
        R"({"first":1,"last":2,"quote":3})",
        R"({"first":1.5,"last":2,"quote":"x"})",
        R"({"first":"1","last":2,"quote":"x"})",
        R"({"first":1,"last":2,"quote":"x","row":"1"})",
        R"({"first":1,"last":2,"quote":"x","place":{"block":"b1","word":0,"endBlock":"b1"}})",
        R"({"first":1,"last":2,"quote":"x","place":{"block":"b1","word":0,"endBlock":null,"endWord":0}})",
        R"({"first":1,"last":2,"quote":"x","place":"b1"})",
        R"([1,2])",
        "not json",
    };
    for (const char* json : broken) EXPECT_THROW(WordRange::decoded(json), DecodingError) << json;
}

TEST(WordRangeTest, DrawnWords) {
    // Claims make the second sentence begin with the two spaces after "two.".
    const Document doc = documentOf({para("b1", "One two.  Three four.")},
                                    std::vector<Claim>{Claim("c1", Claim::Anchor(Claim::TextSpan{"b1", 0, 8}), true, {}),
                                                       Claim("c2", Claim::Anchor(Claim::TextSpan{"b1", 8, 13}), true, {})});
    const ReadingPlan plan(doc);
    ASSERT_EQ(plan.sentences.size(), 2u);
    // The sentence text omits the two leading spaces, so its first word is drawn at offset 0 of
    // the sentence.
    ASSERT_EQ(plan.sentences[1].text, "Three four.");
    using Word = DrawnWords::Word;

    // Drawn as "One two." + 1 unit + 3 extra units, then "Three four.".
    const auto after = [](std::int64_t i) { return i == 0 ? std::int64_t{3} : std::int64_t{0}; };
    // The first sentence fills 0 to 8; one separating unit and three extra ones put the second at
    // 12. Each span ends one past its last unit, so "Three" is {12, 17}.
    const DrawnWords drawn = plan.drawnWords({0, 1}, after, 0, 0);
    EXPECT_EQ(drawn.words, (std::vector<Word>{{0, {0, 3}}, {1, {4, 8}}, {2, {12, 17}}, {3, {18, 23}}}));
    // With 2 and 4 in place of the zeros, token 0 is left out and the other words lie two units
    // further on: "two." moves from 4 to 6.
    EXPECT_EQ(plan.drawnWords({0, 1}, after, 2, 4).words,
              (std::vector<Word>{{1, {6, 10}}, {2, {14, 19}}, {3, {20, 25}}}));
    // Offsets count from the first sentence drawn, so the same words now start at 0. In the next
    // line sentence 7 does not exist; it is skipped and leaves no gap.
    EXPECT_EQ(plan.drawnWords({1}, after, 0, 0).words, (std::vector<Word>{{2, {0, 5}}, {3, {6, 11}}}));
    EXPECT_EQ(plan.drawnWords({7, 1}, after, 0, 0).words, (std::vector<Word>{{2, {0, 5}}, {3, {6, 11}}}));

    // A position belongs to the last word that starts at or before it, so the gap from 8 to 11
    // still hits token 1. Positions before the first word go to the first and those past the end
    // to the last.
    const struct {
        std::int64_t at;
        std::int64_t token;
    } hits[] = {{-5, 0}, {0, 0}, {3, 0}, {4, 1}, {11, 1}, {12, 2}, {100, 3}};
    for (const auto& c : hits) EXPECT_EQ(drawn.word(c.at)->token, c.token) << c.at;
    EXPECT_EQ(DrawnWords().word(0), std::nullopt);
    // From the start of token 1 to the end of token 2, with the gap between them included. Tokens
    // that were not drawn are cut off, so 3 to 9 covers token 3 alone, and a span with no drawn
    // token gives nothing.
    EXPECT_EQ(drawn.span(1, 2), (IndexSpan{4, 17}));
    EXPECT_EQ(drawn.span(3, 9), (IndexSpan{18, 23}));
    EXPECT_EQ(drawn.span(5, 9), std::nullopt);

    // A token span drawn as its block's text from its first token on.
    EXPECT_EQ(plan.drawnWords(IndexSpan{1, 3}).words, (std::vector<Word>{{1, {0, 4}}, {2, {6, 11}}}));
    // The end is cut to the four tokens there are. A span that starts past them, or one that is
    // empty, yields no words.
    EXPECT_EQ(plan.drawnWords(IndexSpan{2, 40}).words, (std::vector<Word>{{2, {0, 5}}, {3, {6, 11}}}));
    EXPECT_TRUE(plan.drawnWords(IndexSpan{4, 5}).words.empty());
    EXPECT_TRUE(plan.drawnWords(IndexSpan{2, 2}).words.empty());
    const ReadingPlan withCard(documentOf({para("b1", "Some words"), code("x")}));
    // Token 2 is the code card; it lies inside the span but has no words to draw.
    EXPECT_EQ(withCard.drawnWords(IndexSpan{1, 3}).words, (std::vector<Word>{{1, {0, 5}}}));
}

}  // namespace
}  // namespace nivlet::word_range_test
