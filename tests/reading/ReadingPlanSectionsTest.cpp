/*
 * Checks how a ReadingPlan divides a document's tokens into sections by three routes: sized from
 * word counts, cut at the headings of a generated page, or taken from a plan stored with the
 * document. Helpers build small documents, attach a stored plan and turn the sections into short
 * strings, so that a table row can state an expected split in one line. Further tests check
 * titles, key ideas, break candidates, labels and lookups on such plans. The numbers rest on the
 * filler text from words(), which has four-letter words and, unless told otherwise, ten-word
 * sentences.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reading/PlanDocuments.h"
#include "reading/ReadingPlan.h"

namespace nivlet::reading_plan_sections_test {
namespace {

using test::block;
using test::documentOf;
using test::heading;
using test::para;
using test::words;
using Anchor = SectionPlan::Anchor;
using Options = ReadingPlan::Options;

// "lower-upper:words" per section.
std::vector<std::string> describeSections(const ReadingPlan& plan) {
    // Upper bounds are exclusive, so one section's upper is the next one's lower. The word count
    // is printed apart from the span because a card, such as a table or code block, takes a token
    // but adds no word: two cards alone give "0-2:0".
    std::vector<std::string> out;
    for (const auto& s : plan.sections)
        out.push_back(std::to_string(s.tokens.lower) + "-" + std::to_string(s.tokens.upper) + ":" +
                      std::to_string(s.wordCount));
    return out;
}

// Setting doc.generated is what makes the plan cut at headings instead of by size.
Document generatedPage(std::vector<Block> blocks) {
    Document doc = documentOf(std::move(blocks));
    doc.generated = GeneratedPage("Why tides?", std::nullopt, std::nullopt, "claude", "model", "page", 0, std::nullopt);
    return doc;
}

// A stored section records only where it ends. It begins where the one before it ended, or at
// token 0, so the order in which sections are passed to withStoredPlan matters.
SectionPlan::Section storedSection(Anchor end, std::string title = "") {
    SectionPlan::Section s;
    s.end = std::move(end);
    s.title = std::move(title);
    return s;
}

// The document is taken by value, so a caller that passes a named document keeps its own copy
// without the stored plan.
Document withStoredPlan(Document doc, std::vector<SectionPlan::Section> sections) {
    doc.sectionPlan = SectionPlan{std::move(sections), "model", 0};
    return doc;
}

// With no character offset the anchor stands for the end of the whole block; with one it names a
// point in the block's text.
Anchor blockEnd(std::string id) { return Anchor{std::move(id), std::nullopt, std::nullopt}; }

// Options() means a target of 600 words, a minimum of 150 and a maximum of 900. Whole blocks are
// gathered until the target is reached; a break falls inside a block when the block's own
// sentences carry the count to the maximum.
TEST(ReadingPlanSectionsTest, SizedSections) {
    // The "small options" row, with target 5, minimum 3 and maximum 8, shows the rules meeting.
    // The 12-word paragraph is cut at 8, where its second four-word sentence reaches the maximum.
    // The 4 words left and the 3 of b2 make 7, past the target, so a section ends at token 15. The
    // three-word sentences of b3 then count 3, 6, 9, and as the cut waits for a sentence end, that
    // section has 9 words.
    const struct {
        const char* name;
        std::vector<Block> blocks;
        Options options;
        // A sized section may exceed the maximum. With 1850 words a second cut at 1800 would leave
        // a tail of 50, under the minimum of 150, so the tail is joined on and the last section
        // has 950 words.
        std::vector<std::string> sections;
    } cases[] = {
        {"ten paragraphs of 100 words",
         [] {
             std::vector<Block> out;
             for (int i = 1; i <= 10; ++i) out.push_back(para("b" + std::to_string(i), words(100)));
             return out;
         }(),
         Options(),
         {"0-600:600", "600-1000:400"}},
        {"2,000 words cut after the sentence reaching max", {para("b1", words(2000))}, Options(),
         {"0-900:900", "900-1800:900", "1800-2000:200"}},
        {"a tail under min joins the section before", {para("b1", words(1850))}, Options(),
         {"0-900:900", "900-1850:950"}},
        {"a heading after 150 words starts a section",
         {para("b1", words(150)), heading("b2", 2, "Next part"), para("b3", words(200))}, Options(),
         {"0-150:150", "150-352:202"}},
        {"a heading after 149 words does not",
         {para("b1", words(149)), heading("b2", 2, "Next part"), para("b3", words(200))}, Options(),
         {"0-351:351"}},
        {"a block end past min when the next block would pass max", {para("b1", words(200)), para("b2", words(800))},
         Options(), {"0-200:200", "200-1000:800"}},
        {"cards only", {block("b1", Block::Kind::table({{"h"}, {"a"}})), block("b2", Block::Kind::code())}, Options(),
         {"0-2:0"}},
        {"nothing to read", {block("b1", Block::Kind::separator())}, Options(), {}},
        {"small options", {para("b1", words(12, 4)), para("b2", words(3)), para("b3", words(9, 3))}, Options(5, 3, 8),
         {"0-8:8", "8-15:7", "15-24:9"}},
    };
    for (const auto& c : cases) {
        const ReadingPlan plan(documentOf(c.blocks), c.options);
        EXPECT_EQ(describeSections(plan), c.sections) << c.name;
        EXPECT_FALSE(plan.isPlanned) << c.name;
        for (std::size_t k = 0; k < plan.sections.size(); ++k) EXPECT_EQ(plan.sections[k].index, std::int64_t(k));
    }
}

TEST(ReadingPlanSectionsTest, SectionRecords) {
    const ReadingPlan plan(documentOf({heading("b1", 1, "Tides"), para("b2", "One two. Three four."),
                                       block("b3", Block::Kind::separator()), heading("b4", 2, "Moons"),
                                       para("b5", words(200))}));
    ASSERT_EQ(plan.sections.size(), 1u);  // the first part is under min
    const auto& s = plan.sections[0];
    // "Moons" lies inside the same section and does not replace the title taken from the first
    // heading.
    EXPECT_EQ(s.title, "Tides");
    // The span counts blocks of the document, so the separator at index 2 is inside it although it
    // has no tokens.
    EXPECT_EQ(s.blocks, (ReadingPlan::IndexSpan{0, 5}));
    // One sentence for each heading, two in b2 and 200 / 10 = 20 in b5 make 24.
    EXPECT_EQ(s.sentences, (ReadingPlan::IndexSpan{0, 24}));
    EXPECT_EQ(s.wordCount, 206);
    EXPECT_TRUE(s.keyIdeas.empty());
    EXPECT_FALSE(s.genre);

    // A card has no sentence, so the sentence span is empty while the block span still covers the
    // card. With no heading the title stays absent.
    const ReadingPlan cards(documentOf({block("b1", Block::Kind::image("x"))}));
    EXPECT_EQ(cards.sections[0].sentences, (ReadingPlan::IndexSpan{0, 0}));
    EXPECT_EQ(cards.sections[0].blocks, (ReadingPlan::IndexSpan{0, 1}));
    EXPECT_FALSE(cards.sections[0].title);

    // The initializer keeps one idea sentence per key idea.
    const ReadingPlan::Section made(0, std::nullopt, {}, {}, 0, {}, {"a", "b"}, {5, 6, 7}, {}, std::nullopt,
                                    std::nullopt);
    // Entry i of ideaSentences belongs to key idea i, so the two lists must have equal length: the
    // surplus 7 is cut here, and in the next case the missing entries are filled with nullopt.
    EXPECT_EQ(made.ideaSentences, (std::vector<std::optional<std::int64_t>>{5, 6}));
    const ReadingPlan::Section padded(0, std::nullopt, {}, {}, 0, {}, {"a", "b"}, {}, {}, std::nullopt, std::nullopt);
    EXPECT_EQ(padded.ideaSentences, (std::vector<std::optional<std::int64_t>>{std::nullopt, std::nullopt}));
}

// A level 1 or 2 heading starts a section here even after a few words. The minimum of 150 applies
// to text ahead of the first heading: 149 + 1 + 10 = 160 words become one section, while 150 stand
// alone. A level 3 heading on top does not cut, but the page then no longer opens with bare text,
// so its 6 words stay a section of their own.
TEST(ReadingPlanSectionsTest, GeneratedPagesCutAtLevelOneAndTwoHeadings) {
    const struct {
        const char* name;
        std::vector<Block> blocks;
        std::vector<std::string> sections;
    } cases[] = {
        {"a level 1 heading on top, then a level 2",
         {heading("b1", 1, "Top"), para("b2", words(20)), heading("b3", 2, "Next"), para("b4", words(20))},
         {"0-21:21", "21-42:21"}},
        {"an opening of 149 words joins the first heading's section",
         {para("b1", words(149)), heading("b2", 2, "Part"), para("b3", words(10))}, {"0-160:160"}},
        {"an opening of 150 words is its own section",
         {para("b1", words(150)), heading("b2", 2, "Part"), para("b3", words(10))}, {"0-150:150", "150-161:11"}},
        {"after a first heading of level 3 a short opening stays",
         {heading("b1", 3, "Small"), para("b2", words(5)), heading("b3", 2, "Part"), para("b4", words(5))},
         {"0-6:6", "6-12:6"}},
        {"level 3 headings do not cut", {heading("b1", 3, "A"), para("b2", words(5)), heading("b3", 3, "B")},
         {"0-7:7"}},
    };
    for (const auto& c : cases) {
        // A stored plan is never used for a generated page.
        const ReadingPlan plan(withStoredPlan(generatedPage(c.blocks), {storedSection(blockEnd("b1"))}));
        EXPECT_EQ(describeSections(plan), c.sections) << c.name;
        EXPECT_FALSE(plan.isPlanned) << c.name;
    }
    const ReadingPlan top(generatedPage(cases[0].blocks));
    EXPECT_EQ(top.sections[0].title, "Top");
    EXPECT_EQ(top.sections[1].title, "Next");
    // A page without blocks has no sections at all, not one empty section.
    EXPECT_TRUE(ReadingPlan(generatedPage({})).sections.empty());
}

// Two headed parts of 21 words each; with options (10, 5, 40) both block ends of the
// paragraphs are candidates.
Document twoParts() {
    // The second heading comes after 21 words, past the minimum of 5, so a sized plan breaks there
    // as well. That gives the stored and the sized route equal ends to compare.
    return documentOf({heading("b1", 1, "Tides"), para("b2", words(20)), heading("b3", 1, "Moons"),
                       para("b4", words(20))});
}

TEST(ReadingPlanSectionsTest, AValidStoredPlanIsFollowed) {
    const Options options(10, 5, 40);
    // This plan serves to turn sentences into anchors. Its document must have the same text as the
    // one that later carries the stored plan, because the anchors hold block ids, offsets and
    // sentence ids of that text.
    const ReadingPlan bare(twoParts(), options);
    // Sentences: s1 "Tides", s2 and s3 in b2, s4 "Moons", s5 and s6 in b4.
    const Anchor s2 = *bare.anchor(bare.sentences[1]);
    const Anchor s3 = *bare.anchor(bare.sentences[2]);
    const Anchor s5 = *bare.anchor(bare.sentences[4]);
    // A ten-word sentence has 40 letters, 9 spaces and a full stop, 50 characters in all. With the
    // space between the two sentences, s3 ends at 50 + 1 + 50 = 101.
    EXPECT_EQ(s3, (Anchor{"b2", 101, "s3"}));

    SectionPlan::Section first = storedSection(blockEnd("b2"), "  Rising water \n");
    first.keyIdeas = {"idea one", "idea two", "idea three"};
    // s5 lies in the second section, so the third idea loses its sentence. The second and third
    // ideas also share no words with the section's text, so the fallback by words finds nothing
    // for them either.
    first.ideaSentences = std::vector<std::optional<Anchor>>{s3, std::nullopt, s5};
    // Terms are filtered first and then limited to three. "neap" goes because s5 is in the other
    // section, and it takes up no place: "slack" still fits as the third, and "bore" is left out
    // although its sentence is inside the section.
    first.terms = std::vector<SectionPlan::Term>{{"ebb", s2}, {"neap", s5}, {"flood", s3}, {"slack", s2}, {"bore", s3}};
    first.shape = SectionPlan::Shape{SectionPlan::Shape::Kind::steps, s3};
    first.genre = Genre::textbook;
    SectionPlan::Section second = storedSection(blockEnd("b4"), " ");
    second.shape = SectionPlan::Shape{SectionPlan::Shape::Kind::chain, s2};  // outside the section: dropped
    second.genre = Genre::essay;
    const Document doc = withStoredPlan(twoParts(), {first, second});

    const ReadingPlan plan(doc, options);
    ASSERT_TRUE(plan.isPlanned);
    EXPECT_EQ(describeSections(plan), (std::vector<std::string>{"0-21:21", "21-42:21"}));
    const auto& a = plan.sections[0];
    EXPECT_EQ(a.title, "Rising water");
    EXPECT_EQ(a.keyIdeas, first.keyIdeas);
    // The plan holds sentence indices counted from 0, so the sentence with id s3 appears as 2.
    EXPECT_EQ(a.ideaSentences, (std::vector<std::optional<std::int64_t>>{2, std::nullopt, std::nullopt}));
    EXPECT_EQ(a.terms, (std::vector<ReadingPlan::Term>{{"ebb", 1}, {"flood", 2}, {"slack", 1}}));
    EXPECT_EQ(a.shape, ReadingPlan::Shape(SectionPlan::Shape::Kind::steps, 2));
    EXPECT_EQ(a.genre, Genre::textbook);
    const auto& b = plan.sections[1];
    EXPECT_EQ(b.title, "Moons");  // a blank stored title gives way to the heading
    EXPECT_FALSE(b.shape);
    EXPECT_EQ(b.genre, Genre::essay);

    // Not asked for: sized, with the same ends here but nothing of the stored plan.
    const ReadingPlan unasked(doc, options, false);
    EXPECT_FALSE(unasked.isPlanned);
    EXPECT_EQ(describeSections(unasked), describeSections(plan));
    EXPECT_EQ(unasked.sections[0].title, "Tides");
    EXPECT_TRUE(unasked.sections[0].keyIdeas.empty());
}

// An idea goes to the sentence that shares the most word stems with it; two are needed, and the
// earlier sentence wins a tie. Stems let "pulled" meet "pulls". Words such as "the" and "of" do
// not count, which leaves "The moon" with a single usable word.
TEST(ReadingPlanSectionsTest, KeyIdeasWithoutAMappedSentenceAreMatchedByWords) {
    // Sentences: s1 "Tides", s2 the moon, s3 tides and coasts, s4 dogs.
    const Document doc = documentOf(
        {heading("b1", 1, "Tides"),
         para("b2", "The moon pulls the oceans toward it. Tides rise twice daily along coasts. Running dogs chase "
                    "gulls on beaches.")});
    SectionPlan::Section section = storedSection(blockEnd("b2"));
    // The expected numbers are indices, one below the ids. In "moon pulls tides rise" the first
    // two words match s2 and the last two match s3, so the tie gives index 1.
    const struct {
        const char* idea;
        std::optional<std::int64_t> sentence;
    } ideas[] = {
        {"Oceans are pulled by the moon", 1},  // three shared stems
        {"Dogs running", 3},                    // exactly two
        {"tides and coasts", 2},                // the heading shares one only
        {"moon pulls tides rise", 1},           // two each with s2 and s3: the earlier
        {"The moon", std::nullopt},             // one key-idea word is too few
        {"Gulls of the moon", std::nullopt},    // one shared word with each sentence
    };
    for (const auto& c : ideas) section.keyIdeas.push_back(c.idea);
    // A stored sentence that does not map onto the section falls back to the words too.
    section.ideaSentences = std::vector<std::optional<Anchor>>{Anchor{"b9", 3, "s1"}};
    // One anchor is stored for six ideas, so the other five have no entry and take the same
    // fallback. The 20 words of the section lie between the minimum of 1 and the maximum of 100,
    // which keeps the stored plan valid.
    const ReadingPlan plan(withStoredPlan(doc, {section}), Options(10, 1, 100));
    ASSERT_TRUE(plan.isPlanned);
    for (std::size_t i = 0; i < std::size(ideas); ++i)
        EXPECT_EQ(plan.sections[0].ideaSentences[i], ideas[i].sentence) << ideas[i].idea;
}

// Five paragraphs of 10 words (tokens 0–49), a heading (50–51) and a paragraph (52–61).
Document sevenBlocks() {
    std::vector<Block> blocks;
    for (int i = 1; i <= 5; ++i) blocks.push_back(para("b" + std::to_string(i), words(10)));
    blocks.push_back(heading("b6", 2, "End part"));
    blocks.push_back(para("b7", words(10)));
    return documentOf(std::move(blocks));
}

TEST(ReadingPlanSectionsTest, AnInvalidStoredPlanIsSetAside) {
    // The minimum of 11 is one above the ten words of a paragraph, so a single paragraph is too
    // short for a section. The maximum of 50 is below the 62 words of the document, so one section
    // cannot hold it all. The valid row gives 20, 20 and 22 words.
    const Options options(10, 11, 50);
    // Some rows break more than one rule and so fix which problem is reported. Ending at token 52
    // also makes a section of 52 words, over the maximum, yet the message names the break. Ends of
    // 40 and then 30 are reported as out of order, not as a section of the wrong size.
    const struct {
        const char* name;
        std::vector<Anchor> ends;
        std::vector<std::int64_t> mapped;    // the token ends the anchors name
        std::optional<std::string> problem;  // absent: the plan does not map, or is valid
        bool planned;
    } cases[] = {
        {"valid", {blockEnd("b2"), blockEnd("b4"), blockEnd("b7")}, {20, 40, 62}, {}, true},
        {"no sections", {}, {}, "no sections", false},
        {"short of the end", {blockEnd("b2")}, {20}, "the last section does not end at the end of the text", false},
        {"right after a heading", {blockEnd("b6"), blockEnd("b7")}, {52, 62}, "token 52 is not a candidate break",
         false},
        {"out of order", {blockEnd("b4"), blockEnd("b3"), blockEnd("b7")}, {40, 30, 62}, "breaks are out of order",
         false},
        {"too many words", {blockEnd("b7")}, {62}, "a section has 62 words", false},
        {"too few words", {blockEnd("b1"), blockEnd("b7")}, {10, 62}, "a section has 10 words", false},
        {"a block the document no longer has", {blockEnd("b9"), blockEnd("b7")}, {}, {}, false},
        {"an offset inside the first word", {Anchor{"b1", 3, std::nullopt}, blockEnd("b7")}, {}, {}, false},
    };
    const ReadingPlan sized(sevenBlocks(), options, false);
    for (const auto& c : cases) {
        std::vector<SectionPlan::Section> stored;
        for (const auto& end : c.ends) stored.push_back(storedSection(end, "Stored"));
        const ReadingPlan plan(withStoredPlan(sevenBlocks(), stored), options);
        EXPECT_EQ(plan.isPlanned, c.planned) << c.name;
        if (c.planned) {
            EXPECT_EQ(plan.sections.back().tokens.upper, 62);
            EXPECT_EQ(plan.sections[0].title, "Stored");
        } else {
            // One bad end discards the whole stored plan, including its good ends. The comparison
            // with the sized plan covers titles too, so a leftover "Stored" would show.
            EXPECT_EQ(plan.sections, sized.sections) << c.name;
        }
        // Rows whose anchors do not map have no token ends to pass to problem(), so they are
        // skipped. "no sections" also has an empty list but does expect a message, hence the
        // second condition.
        if (!c.mapped.empty() || c.problem) {
            EXPECT_EQ(SectionPlan::problem(c.mapped, plan.breakCandidates(), options.min, options.max), c.problem)
                << c.name;
        }
    }
}

TEST(ReadingPlanSectionsTest, BreakCandidatesAndSentenceEnds) {
    // b2 holds more than max words, so its sentence ends are candidates too; the heading's end is not.
    const Document doc = documentOf({heading("b1", 1, "Head"), para("b2", words(30)),
                                     block("b3", Block::Kind::table({{"h"}})), para("b4", words(5))});
    const Options options(10, 5, 20);
    const ReadingPlan plan(doc, options);
    // The numbers are the token after the break and the words before it. The table takes token 31
    // without adding a word, so from {32, 31} on they differ by one. The last sentence of b2 ends
    // its block, so its anchor has no offset, and the table's anchor has no sentence id.
    const std::vector<ReadingPlan::BreakCandidate> expected{
        {11, 11, {"b2", 50, "s2"}},
        {21, 21, {"b2", 101, "s3"}},
        {31, 31, {"b2", std::nullopt, "s4"}},
        {32, 31, {"b3", std::nullopt, std::nullopt}},
        {37, 36, {"b4", std::nullopt, "s5"}},
    };
    EXPECT_EQ(plan.breakCandidates(), expected);
    EXPECT_TRUE(ReadingPlan(documentOf({})).breakCandidates().empty());
    // The last token is a candidate even when it ends a heading.
    EXPECT_EQ(ReadingPlan(documentOf({heading("b1", 1, "Only")})).breakCandidates(),
              (std::vector<ReadingPlan::BreakCandidate>{{1, 1, {"b1", std::nullopt, "s1"}}}));

    // Offset 101 is just after the full stop of the second sentence and 102 is where the next word
    // starts; both mean the break before token 21. Offset 100 comes before that full stop, 103
    // after the next word's first letter and 3 inside the first word, so they would split a word
    // and give no token.
    const struct {
        std::int64_t offset;
        std::optional<std::int64_t> end;
    } offsets[] = {{101, 21}, {102, 21}, {100, std::nullopt}, {103, std::nullopt}, {3, std::nullopt}, {50, 11}};
    for (const auto& c : offsets)
        EXPECT_EQ(ReadingPlan::breakToken("b2", c.offset, plan.tokens, plan.blockTokens), c.end) << c.offset;
    // A block id that has no tokens gives nullopt, just as an unusable offset does.
    EXPECT_EQ(ReadingPlan::breakToken("b9", 50, plan.tokens, plan.blockTokens), std::nullopt);

    // A stored plan may end sections at those sentence ends.
    const ReadingPlan planned(
        withStoredPlan(doc, {storedSection(*plan.anchor(plan.sentences[1])), storedSection(Anchor{"b2", 101, "s3"}),
                             storedSection(blockEnd("b4"))}),
        options);
    EXPECT_TRUE(planned.isPlanned);
    // The last section spans 16 tokens but counts 15 words, because one of the tokens is the
    // table.
    EXPECT_EQ(describeSections(planned), (std::vector<std::string>{"0-11:11", "11-21:10", "21-37:15"}));
}

TEST(ReadingPlanSectionsTest, LabelsLookupAndParagraphs) {
    Document doc = documentOf({heading("b1", 1, "The tides!"), para("b2", "One two. Three four."),
                               para("b3", words(200))});
    // This differs from the heading in case, spacing and punctuation, and still counts as the same
    // title. A section that repeats the document's title is listed as "Opening", while label()
    // keeps the heading's own text.
    doc.title = "THE  Tides";
    const ReadingPlan plan(doc);
    ASSERT_EQ(plan.sections.size(), 1u);
    EXPECT_EQ(plan.label(plan.sections[0], 6), "The tides!");
    EXPECT_EQ(plan.listedLabel(plan.sections[0]), "Opening");
    // A paragraph holds its block index, its span of sentences and whether it starts its block.
    // The 200 words of b3 are 20 sentences, hence 3 to 23.
    EXPECT_EQ(plan.paragraphs(plan.sections[0]),
              (std::vector<ReadingPlan::Paragraph>{{0, {0, 1}, true}, {1, {1, 3}, true}, {2, {3, 23}, true}}));

    // Without a heading the label is the section's opening words, up to the limit of six passed
    // in. The ellipsis shows that words were cut: six words keep their full stop, while seven lose
    // the last word and gain the mark.
    const struct {
        std::int64_t count;
        const char* label;
    } labels[] = {{3, "Word word word."}, {6, "Word word word word word word."}, {7, "Word word word word word word\u2026"}};
    for (const auto& c : labels) {
        const ReadingPlan short_(documentOf({para("b1", words(c.count))}));
        EXPECT_EQ(short_.label(short_.sections[0], 6), c.label);
        EXPECT_EQ(short_.listedLabel(short_.sections[0]), c.label);
    }
    const ReadingPlan cards(documentOf({block("b1", Block::Kind::code())}));
    // With neither a title nor words the label falls back to the section's number, counted from 1
    // although its index is 0.
    EXPECT_EQ(cards.label(cards.sections[0], 6), "Section 1");

    // A section that begins inside a block: its first paragraph does not open the block.
    const ReadingPlan long_(documentOf({para("b1", words(2000))}));
    ASSERT_EQ(long_.sections.size(), 3u);
    // Tokens 900 to 1800 are sentences 90 to 180, at ten words each.
    EXPECT_EQ(long_.paragraphs(long_.sections[1]), (std::vector<ReadingPlan::Paragraph>{{0, {90, 180}, false}}));
    // A token outside the text, whether 2000 just past the end or -1, falls to the last section
    // instead of failing. A plan without sections gives nullptr, so a caller has to check for
    // that.
    const struct {
        std::int64_t token;
        std::int64_t section;
    } lookups[] = {{0, 0}, {899, 0}, {900, 1}, {1799, 1}, {1800, 2}, {1999, 2}, {2000, 2}, {-1, 2}};
    for (const auto& c : lookups) EXPECT_EQ(long_.section(c.token)->index, c.section) << c.token;
    EXPECT_EQ(ReadingPlan(documentOf({})).section(0), nullptr);
}

// The apostrophe and the dash separate words, while a fraction sign counts as one. Japanese text
// without spaces stays in one piece here, unlike the tokens of a plan, which are split by
// dictionary.
TEST(ReadingPlanSectionsTest, AlphanumericWords) {
    const struct {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"Don't stop\u20142 caf\u00e9s!", {"Don", "t", "stop", "2", "caf\u00e9s"}},
        {"cafe\u0301 \u00bd", {"cafe\u0301", "\u00bd"}},  // a combining accent stays with its letter
        {"  ...  ", {}},
        {"\u65e5\u672c\u8a9e", {"\u65e5\u672c\u8a9e"}},
    };
    for (const auto& c : cases) EXPECT_EQ(alphanumericWords(c.text), c.words) << c.text;
}

}  // namespace
}  // namespace nivlet::reading_plan_sections_test
