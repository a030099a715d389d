/*
 * These tests check how the words of a reading plan are grouped into frames, each with a range of
 * tokens, a head word and a reason. Most go through framed(), which builds a plan, adds key ideas,
 * runs the grouping with a small fixed tagger and writes the frames as one string to compare. The
 * rest check that frames cover the plan without gaps or overlaps, how long text frames are shown,
 * and that real documentation stays within the length limits.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "FakeTagger.h"
#include "PlanDocuments.h"
#include "reading/ReadingFrames.h"
#include "support/CorpusFiles.h"
#include "model/PlainTextImporter.h"

namespace nivlet::reading_frames_test {
namespace {

using test::documentOf;
using test::para;
using Reason = ReadingFrame::Reason;

// The words of English the tables below lean on; every other word is a noun.
test::FakeTagger fakeTagger() {
    // A fixed word list keeps the expected frames independent of how the real tagger classes
    // words. Keys are in lower case although the sentences write "Ada" and "London".
    test::FakeTagger tagger;
    for (const char* w : {"the", "a", "these"}) tagger.classes[w] = LexicalClass::determiner;
    for (const char* w : {"of", "in", "through", "on"}) tagger.classes[w] = LexicalClass::preposition;
    for (const char* w : {"and"}) tagger.classes[w] = LexicalClass::conjunction;
    for (const char* w : {"them", "it", "he"}) tagger.classes[w] = LexicalClass::pronoun;
    for (const char* w : {"saw", "ran", "is", "met"}) tagger.classes[w] = LexicalClass::verb;
    tagger.classes["quickly"] = LexicalClass::adverb;
    tagger.names["ada"] = tagger.names["lovelace"] = NameType::personalName;
    tagger.names["london"] = NameType::placeName;
    return tagger;
}

// The frames as "words with [head]/reason", separated by " | ".
std::string shown(const ReadingPlan& plan, const std::vector<ReadingFrame>& frames) {
    std::string out;
    for (const ReadingFrame& f : frames) {
        if (!out.empty()) out += " | ";
        // The range is half-open, and both it and the head count tokens from the start of the
        // plan, so the head is compared with the plan index and not with a position inside the
        // frame.
        for (std::int64_t t = f.tokens.lower; t < f.tokens.upper; ++t) {
            if (t > f.tokens.lower) out += ' ';
            out += t == f.head ? "[" + plan.tokens[t].text + "]" : plan.tokens[t].text;
        }
        out += "/" + std::string(rawValue(f.reason));
    }
    return out;
}

std::string framed(const Document& document, std::vector<std::string> keyIdeas = {}) {
    // The plan is not const because key ideas are set after it is built, and on the first section
    // alone. A test with key ideas therefore has to put its text in that section.
    ReadingPlan plan(document);
    if (!plan.sections.empty()) plan.sections.front().keyIdeas = std::move(keyIdeas);
    auto tagger = fakeTagger();
    return shown(plan, ReadingFrames::frames(plan, {0, static_cast<std::int64_t>(plan.tokens.size())}, tagger));
}

std::string framed(const std::string& text, std::vector<std::string> keyIdeas = {}) {
    return framed(documentOf({para("b1", text)}), std::move(keyIdeas));
}

TEST(ReadingFrames, PhrasesOfRunningText) {
    struct Case {
        std::string text;
        std::string frames;
    };
    // The head in these rows is the longest content word, the first of equals: "big" before "red",
    // "Lovelace" over "Ada". A function word is passed over even when longer, as "through" is for
    // "cat". Punctuation ends a frame, so "cat, dog" splits and "3, 500" is two numbers, while "3
    // 500" is read as one.
    const std::vector<Case> cases{
        {"of the cat", "of the [cat]/bound"},
        {"big red", "[big] red/bound"},
        {"quickly ran", "[quickly]/word | [ran]/word"},
        {"through the cat", "through the [cat]/bound"},
        // 16 characters: the content word starts a frame, and the two function words are too long to lean on it
        {"through the elephant", "[through] the/bound | [elephant]/word"},
        {"cat, dog", "[cat,]/word | [dog]/word"},
        {"cat. Dog", "[cat.]/word | [Dog]/word"},
        {"2024", "[2024]/number"},
        {"in 2024", "in [2024]/number"},
        {"3 500 cats", "3 [500]/term | [cats]/word"},
        {"3, 500 cats", "[3,]/number | [500]/number | [cats]/word"},
        {"extraordinary", "[extraordinary]/long"},
        {"wonderful", "[wonderful]/word"},
        {"big red of", "[big] red of/bound"},  // a stray function word leans back
        {"extraordinary of", "[extraordinary]/long | [of]/word"},  // but not onto a frame with a reason
        {"saw them go", "[saw] them go/bound"},  // an object pronoun stays with its verb
        {"cat them go", "[cat]/word | them [go]/bound"},
        {"met Ada Lovelace today", "[met]/word | Ada [Lovelace]/name | [today]/word"},
        {"in London Ada ran", "in [London]/bound | [Ada] ran/bound"},  // names of two kinds make no run
        {"met Ada, Lovelace", "[met] Ada,/bound | [Lovelace]/word"},
        {"the red fox and the big dog", "the [red] fox/bound | and the [big] dog/bound"},
    };
    for (const auto& c : cases) EXPECT_EQ(framed(c.text), c.frames) << c.text;
}

TEST(ReadingFrames, KeyIdeasOfTheSection) {
    // Key ideas match whatever their capitals. An idea of two words gives the reason term, and the
    // leading "the" still leans on it.
    EXPECT_EQ(framed("the reading plan works", {"Reading plan"}), "the [reading] plan/term | [works]/word");
    // An idea of a single word gives the reason key instead.
    EXPECT_EQ(framed("the plan works", {"plan"}), "the [plan]/key | [works]/word");
    // The text ends before "today", so the idea is not found whole and must have no effect on part
    // of it. Without it "the reading plan", 16 characters, is split, although the same three words
    // stay together above as a term.
    EXPECT_EQ(framed("the reading plan works", {"the reading plan works today"}),
              "the [reading]/bound | [plan]/word | [works]/word");
}

TEST(ReadingFrames, CodeMarkedWords) {
    // A code-marked word is never a function word, even one the tagger calls a determiner.
    const Document document = documentOf({test::block(
        "b1", Block::Kind::paragraph(), {nivlet::Run("call "), nivlet::Run("the", Marks::code), nivlet::Run(" now")})});
    EXPECT_EQ(framed(document), "[call]/word | [the]/code | [now]/word");
    // A function word in front of code still leans forward onto it; only the marked word itself is
    // exempt from being one.
    const Document led = documentOf({test::block("b1", Block::Kind::paragraph(), {nivlet::Run("of "), nivlet::Run("parse", Marks::code)})});
    EXPECT_EQ(framed(led), "of [parse]/code");
}

TEST(ReadingFrames, HeadingsCardsAndBlocks) {
    const Document document = documentOf({
        test::heading("b1", 1, "A heading of many words, longer than any frame may be"),
        para("b2", "of the"),
        test::block("b3", Block::Kind::code("bash"), {nivlet::Run("ls -l")}),
        para("b4", "cat"),
    });
    // A heading is one frame whatever its length, with its first word as head. "of the" has no
    // content word, so the longer of the two becomes the head, and it stays by itself because
    // frames do not cross from one block into the next. A card's text is one token, shown here as
    // "bash code".
    EXPECT_EQ(framed(document),
              "[A] heading of many words, longer than any frame may be/heading | of [the]/bound | [bash code]/card | "
              "[cat]/word");
}

TEST(ReadingFrames, RangesCoverEveryTokenOnce) {
    // The blocks are chosen to mix the special cases in one plan: a heading, a name, a place, a
    // number written with a space, a table card and plain sentences.
    const ReadingPlan plan(documentOf({
        test::heading("b1", 2, "Title"),
        para("b2", "He met Ada Lovelace in London, and the reading plan ran through 3 500 cats."),
        test::block("b3", Block::Kind::table({{"a", "b"}, {"1", "2"}})),
        para("b4", test::words(40, 7)),
    }));
    const auto count = static_cast<std::int64_t>(plan.tokens.size());
    const auto all = ReadingFrames::frames(plan);
    const auto index = ReadingFrames::index(all);
    ASSERT_EQ(static_cast<std::int64_t>(index.size()), count);
    // This holds where the next frame has to begin. Comparing each lower bound with it finds both
    // gaps and overlaps, and the check after the loop finds tokens left over at the end.
    std::int64_t next = 0;
    for (std::size_t k = 0; k < all.size(); ++k) {
        const ReadingFrame& f = all[k];
        EXPECT_EQ(f.tokens.lower, next);
        EXPECT_FALSE(f.tokens.empty());
        EXPECT_TRUE(f.tokens.contains(f.head));
        // The index is the reverse of the frames: for each token it holds the position of the
        // frame that contains it.
        for (auto t = f.tokens.lower; t < f.tokens.upper; ++t) EXPECT_EQ(index[t], static_cast<std::int64_t>(k));
        next = f.tokens.upper;
    }
    EXPECT_EQ(next, count);

    // Bounds outside the plan are cut to it, so an oversized range gives the same frames as no
    // range at all.
    EXPECT_EQ(ReadingFrames::frames(plan, {-5, count + 10}), all);
    EXPECT_TRUE(ReadingFrames::frames(plan, {4, 4}).empty());
    // A reversed range counts as empty.
    EXPECT_TRUE(ReadingFrames::frames(plan, {9, 3}).empty());
    // A range starting inside a name sees only what lies inside it.
    const auto tail = ReadingFrames::frames(plan, {4, count});
    ASSERT_FALSE(tail.empty());
    EXPECT_EQ(tail.front().tokens.lower, 4);
}

TEST(ReadingFrames, TextFramesAreTimed) {
    EXPECT_TRUE(ReadingFrames::framesForText("", 300, 1.0).empty());
    EXPECT_TRUE(ReadingFrames::framesForText(" \n\t ", 300, 1.0).empty());
    // At 300 words a minute a plain word takes 0.2 s, so the two words of the first frame take 0.4
    // s. The last argument is the least time for a frame that ends a sentence.
    const auto frames = ReadingFrames::framesForText("The elephant sat. Extraordinary", 300, 1.0);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].words, (std::vector<std::string>{"The", "elephant"}));
    // The head is a position in the frame's own word list, here "elephant".
    EXPECT_EQ(frames[0].head, 1);
    EXPECT_EQ(frames[0].marks, (std::vector<Marks>{Marks(), Marks()}));
    EXPECT_DOUBLE_EQ(frames[0].seconds, 0.4);
    EXPECT_EQ(frames[1].words, std::vector<std::string>{"sat."});
    EXPECT_DOUBLE_EQ(frames[1].seconds, 1.0);  // 0.4 raised to the sentence-end floor
    EXPECT_DOUBLE_EQ(frames[2].seconds, 1.0);  // long and ending the block, 0.65 s, but it ends its sentence too
    // The lower floor of 0.5 s lets the computed time show: 1.3 for the length, 2.5 for the block
    // end and 0.2 s a word make 0.65 s.
    EXPECT_NEAR(ReadingFrames::framesForText("Extraordinary", 300, 0.5)[0].seconds, 1.3 * 2.5 * 0.2, 1e-12);
    const auto one = ReadingFrames::framesForText("The cat sat.", 150, 0.1);
    ASSERT_EQ(one.size(), 1u);
    // A word at 150 a minute takes 0.4 s. The last word counts 2.5 for ending the block, so the
    // frame lasts 4.5 × 0.4 = 1.8 s, well above the floor.
    EXPECT_NEAR(one[0].seconds, (1 + 1 + 2.5) * 0.4, 1e-12);  // the raw factors, not normalised
}

TEST(ReadingFrames, ReasonsReadAsTheirNamesAndFramesHash) {
    const ReadingFrame a{{0, 2}, 1, Reason::bound}, b{{0, 2}, 1, Reason::name};
    // Two frames over the same tokens with the same head are still different when their reasons
    // differ, so the set keeps b and drops only the repeated a.
    const std::unordered_set<ReadingFrame> frames{a, a, b};
    EXPECT_EQ(frames.size(), 2u);
    // The written form differs from the enumerator's name for this reason, and reading it back
    // accepts only the written form.
    EXPECT_EQ(rawValue(Reason::longWord), "long");
    EXPECT_EQ(enumFromRaw<Reason>("heading"), Reason::heading);
    EXPECT_EQ(enumFromRaw<Reason>("longWord"), std::nullopt);
}

// The real phrasing of a long, varied text: every frame keeps to its limits unless a reason
// lets it run longer.
TEST(ReadingFrames, PythonDocumentationKeepsToTheLimits) {
    const auto files = test::pythonDocumentationSources();
    // The sources come from an installed package, so a machine without it skips the test and does
    // not fail.
    if (files.empty()) GTEST_SKIP() << "python3-doc is not installed";
    const ReadingPlan plan(documentOf(PlainTextImporter::blocks(test::readFile(files.front()))));
    const auto frames = ReadingFrames::frames(plan);
    ASSERT_EQ(ReadingFrames::index(frames).size(), plan.tokens.size());
    for (const ReadingFrame& f : frames) {
        // Each word adds its length and one space, and starting at -1 takes back the space after
        // the last: "the cat" gives -1 + 4 + 4 = 7.
        std::int64_t length = -1;
        // Length is counted in graphemes, so an accented letter made of two code points counts
        // once.
        for (auto t = f.tokens.lower; t < f.tokens.upper; ++t)
            length += static_cast<std::int64_t>(Text::graphemeCount(plan.tokens[t].text)) + 1;
        // Frames with another reason may run longer, and a single word cannot be split, so neither
        // is held to the limit.
        if (f.reason == Reason::bound && f.tokens.count() > 1) {
            EXPECT_LE(length, 19) << plan.tokens[f.head].text;
        }
        if (f.reason == Reason::card) {
            EXPECT_EQ(f.tokens.count(), 1);
        }
    }
}

}  // namespace
}  // namespace nivlet::reading_frames_test
