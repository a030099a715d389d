#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "margin/MarginGather.h"
#include "library/LibraryStore.h"
#include "reading/ReadingPlan.h"
#include "support/PassageDocuments.h"
#include "support/TempFolder.h"

namespace nivlet::margin_gather_test {
namespace {

using MarginAsk::Place;
using MarginAsk::Read;
using MarginAsk::Request;

PassageHit hit(std::int64_t id, std::int64_t block, std::string text) {
    PassageHit out;
    out.id = id;
    out.block = block;
    out.text = std::move(text);
    return out;
}

std::vector<std::int64_t> ids(const std::vector<PassageHit>& hits) {
    std::vector<std::int64_t> out;
    for (const PassageHit& h : hits) out.push_back(h.id);
    return out;
}

TEST(MarginGatherTest, StemsAndRanking) {
    EXPECT_EQ(MarginAsk::stems("The Tides are rising, at 10 o'clock; tides!"),
              (std::vector<std::string>{"tide", "rise", "clock", "tide"}));
    const std::vector<PassageHit> all{hit(1, 0, "Nothing here."), hit(2, 1, "The tide rises."),
                                      hit(3, 2, "A tide, rising tides, the moon."), hit(4, 3, "Moonlight.")};
    EXPECT_EQ(ids(MarginAsk::ranked(all, "rising tides and the moon")), (std::vector<std::int64_t>{3, 2}));
    EXPECT_TRUE(MarginAsk::ranked(all, "it is on").empty());
    // Near passages first, then the ranked rest without repeats; stop words rank nothing.
    EXPECT_EQ(ids(MarginAsk::passages({all[3], all[1]}, all, "rising tides")), (std::vector<std::int64_t>{4, 2, 3}));
    EXPECT_EQ(ids(MarginAsk::passages({all[3]}, all, "is it")), std::vector<std::int64_t>{4});
}

TEST(MarginGatherTest, EvenlyAndOpenings) {
    std::vector<int> thirty;
    for (int i = 0; i < 30; ++i) thirty.push_back(i);
    EXPECT_EQ(MarginAsk::evenly(thirty, 12), (std::vector<int>{0, 2, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27}));
    EXPECT_EQ(MarginAsk::evenly(thirty, 0), thirty);

    // Five sections of four blocks, a passage on every block.
    std::vector<Place::Opening> sections;
    std::vector<PassageHit> passages;
    for (int s = 0; s < 5; ++s) sections.push_back({"Chapter " + std::to_string(s + 1), IndexSpan{s * 4, s * 4 + 4}});
    for (int b = 0; b < 20; ++b) passages.push_back(hit(100 + b, b, "text"));
    const auto [chosen, n] = MarginAsk::openings(sections, passages);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(ids(chosen), (std::vector<std::int64_t>{100, 101, 104, 107, 108, 112, 114, 116}));
    EXPECT_EQ(chosen[2].heading, "Chapter 2");

    // A section's opening is its first passage in the list's order, not its lowest block.
    const auto [unsorted, one] =
        MarginAsk::openings({{"Only", IndexSpan{0, 4}}}, {hit(1, 9, "after"), hit(2, 3, "late"), hit(3, 0, "early")});
    EXPECT_EQ(one, 1);
    EXPECT_EQ(ids(unsorted), (std::vector<std::int64_t>{3, 2, 1}));
    EXPECT_EQ(unsorted[1].heading, "Only");
}

TEST(MarginGatherTest, OpeningsOfAVeryLongDocument) {
    // One section per block and a passage on each, listed last block first: looking through
    // the whole list for each section would take minutes here.
    constexpr std::int64_t count = 100000;
    std::vector<Place::Opening> sections;
    std::vector<PassageHit> passages;
    for (std::int64_t b = 0; b < count; ++b) sections.push_back({std::nullopt, IndexSpan{b, b + 1}});
    for (std::int64_t b = count - 1; b >= 0; --b) passages.push_back(hit(b, b, "text"));
    const auto [chosen, n] = MarginAsk::openings(sections, passages);
    EXPECT_EQ(n, 12);
    std::vector<std::int64_t> expected;
    for (std::int64_t i = 0; i < 12; ++i) expected.push_back(i * count / 12);
    EXPECT_EQ(ids(chosen), expected);
}

TEST(MarginGatherTest, SearchOrOpenings) {
    const std::vector<PassageHit> all{hit(1, 0, "The moon pulls."), hit(2, 1, "The sea rises.")};
    EXPECT_FALSE(MarginAsk::wantsSearch("  What should I reread? ", {hit(1, 0, "What should I reread")}));
    EXPECT_TRUE(MarginAsk::wantsSearch("the moon?", all));
    EXPECT_FALSE(MarginAsk::wantsSearch("moon and sea?", all));
    EXPECT_TRUE(MarginAsk::wantsSearch("moon and sea?", {hit(3, 0, "Moon over the sea.")}));
    EXPECT_FALSE(MarginAsk::wantsSearch("is it so?", all));
}

TEST(MarginGatherTest, ReadLines) {
    EXPECT_EQ(Read().line(), "Read: nothing");
    Read openings;
    openings.openings = 3;
    openings.sections = 10;
    EXPECT_EQ(openings.line(), "Read: 3 of 10 section openings");
    Read gist;
    gist.gist = true;
    gist.passages = 1;
    EXPECT_EQ(gist.line(), "Read: gist, 1 passage");
    Read all{true, 1, 1, 2, 2, 1, 3, 1, true, 2, 1};
    EXPECT_EQ(all.line(), "Read: gist, 1 section opening, 2 passages, this page's 2 sections, 1 cited source, 3 notes, "
                          "1 highlight, your place, 2 searches, 1 file passage");
}

TEST(MarginGatherTest, PageContextStopsAtItsBudget) {
    const std::vector<MarginAsk::PagePlace::Section> sections{
        {"One", std::string(5000, 'a')}, {std::nullopt, ""}, {"Two", std::string(4000, 'b')}, {"Three", "c"}};
    const auto [context, count] = MarginAsk::pageContext(sections);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(*context, std::string(MarginAsk::pageHead) + "\n## One\n" + std::string(5000, 'a') + "\n## Two\n" +
                            std::string(3000, 'b'));
    EXPECT_FALSE(MarginAsk::pageContext({{"Empty", ""}}).first);
}

TEST(MarginGatherTest, AnAnswerFromOpeningsAloneSaysNothingOfWhatIsUnsaid) {
    PassageAnswer answer;
    answer.sentences = {{"Tides follow the moon.", {}}};
    answer.unsaid = "Nothing says when the spring tide comes.";
    MarginAsk::Sources sources;
    EXPECT_EQ(sources.checked(answer), answer);
    sources.openingsOnly = true;
    PassageAnswer withoutUnsaid = answer;
    withoutUnsaid.unsaid.reset();
    EXPECT_EQ(sources.checked(answer), withoutUnsaid);
}

struct MarginGatherStoreTest : ::testing::Test {
    test::TempFolder folder;
    LibraryStore store{folder.path() / "library.sqlite", [] { return 800'000'000.0; }};
};

TEST_F(MarginGatherStoreTest, AMarginQuestionTakesItsNearPassagesFirst) {
    std::vector<Block> blocks;
    for (int b = 1; b <= 12; ++b) blocks.push_back(test::para("b" + std::to_string(b), "Paragraph number " + std::to_string(b) + " about tides."));
    blocks[10].runs[0].text = "The moon pulls the oceans.";
    const Document document = test::documentOf("Tides", blocks);
    store.save(LibraryEntry(document, 0, std::nullopt, std::nullopt));
    const ReadingPlan plan(document);
    MarginThread thread = MarginThread::readerNote(document.id, *plan.wordRangeOfBlock("b5"), "", 1);
    thread.kind = MarginThread::Kind::ask;
    thread.range = plan.wordRange(plan.wordRangeOfBlock("b5")->first, plan.wordRangeOfBlock("b10")->last, std::nullopt);
    const Place place = MarginAsk::place(thread, plan, nullptr);
    ASSERT_EQ(place.blocks, (std::vector<std::int64_t>{4, 9}));

    MarginAsk::PassageIDs passageIDs;
    const Request request{"q", std::nullopt, "moon oceans", 2, 0, true, false};
    const MarginAsk::Sources sources = MarginAsk::gather(store, request, place, false, passageIDs, 5);
    std::vector<std::int64_t> blocksTaken;
    for (const PassageHit& h : sources.passages) blocksTaken.push_back(h.block);
    EXPECT_EQ(blocksTaken, (std::vector<std::int64_t>{4, 3, 5, 9, 8, 10}));
    EXPECT_EQ(sources.read.passages, 6);
    EXPECT_EQ(sources.read.line(), "Read: gist, 6 passages, 2 notes");
    EXPECT_EQ(sources.limit, 8);

    // A chat question that names no words of the document reads section openings.
    const MarginAsk::Sources chat =
        MarginAsk::gather(store, Request{"What am I still missing?", std::nullopt, "What am I still missing?", 0, 0, false, false},
                          place, true, passageIDs, 5);
    EXPECT_EQ(chat.limit, 12);
    EXPECT_EQ(chat.read.openings, static_cast<std::int64_t>(place.sections.size()));
    EXPECT_EQ(chat.passages.size(), 8u);
    EXPECT_TRUE(chat.openingsOnly);
}

TEST_F(MarginGatherStoreTest, CitedSourcesOfAPage) {
    const Document source = test::documentOf("Sea", {test::para("b1", "The moon pulls the sea."), test::para("b2", "Twice.")});
    store.save(LibraryEntry(source, 0, std::nullopt, std::nullopt));
    Place place;
    place.document = UUID::random();
    MarginAsk::PagePlace page;
    SourceRef fileLines("notes/tides.md", 3, 4, "high water", SourceRef::Check(SourceRef::Unchecked{}));
    CitedFile record;
    record.lines = {"low water", "at noon"};
    fileLines.file = record;
    SourceRef library(SourceRef::Passage{"sea.md", source.id, "Sea", "b1"}, "moon pulls", SourceRef::Check(SourceRef::Unchecked{}));
    SourceRef gone(SourceRef::Passage{"old.md", UUID::random(), "Old", "b3"}, "lost words", SourceRef::Check(SourceRef::Unchecked{}));
    page.all = {{"c1", 0, fileLines, std::nullopt},
                {"c2", 1, fileLines, std::nullopt},
                {"c3", 2, library, std::nullopt},
                {"c4", 3, gone, std::nullopt}};
    page.cited = {page.all[0]};
    place.page = page;

    MarginAsk::PassageIDs passageIDs;
    passageIDs.take();  // an id the answer's tool session gave out already
    const std::vector<PassageHit> shown = MarginAsk::citedLines(page.all, store, place, passageIDs, 9);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].id, -2);
    EXPECT_EQ(shown[0].text, "high water\nlow water\nat noon");  // the quote no longer in the lines
    EXPECT_EQ(shown[0].claim, "c1");
    EXPECT_EQ(shown[1].documentID, source.id);
    EXPECT_EQ(shown[1].text, "The moon pulls the sea.");  // the cited block and its neighbour
    EXPECT_EQ(shown[2].text, "Twice.");
    EXPECT_EQ(shown[3].id, -3);
    EXPECT_EQ(shown[3].text, "lost words");
    EXPECT_EQ(shown[3].source.kind, Source::Kind::research);

    const MarginAsk::Sources cited = MarginAsk::gather(store, Request{}, place, false, passageIDs, 9);
    EXPECT_EQ(cited.passages.size(), 1u);
    EXPECT_FALSE(cited.pageContext);
    EXPECT_EQ(cited.read.cited, 1);
}

TEST_F(MarginGatherStoreTest, CitedSourcesThatChangedSayTheirTextIsOld) {
    using State = PageFreshness::State;
    const Document source = test::documentOf(
        "Sea", {Block("h1", Block::Kind::heading(1), {nivlet::Run("Moon")}), test::para("b1", "The moon pulls the sea.")});
    store.save(LibraryEntry(source, 0, std::nullopt, std::nullopt));
    Place place;
    place.document = UUID::random();
    SourceRef fileLines("notes/tides.md", 3, 4, "high water", SourceRef::Check(SourceRef::Unchecked{}));
    SourceRef library(SourceRef::Passage{"sea.md", source.id, "Sea", "b1"}, "moon pulls",
                      SourceRef::Check(SourceRef::Unchecked{}));
    const struct {
        std::optional<State> state;
        std::optional<std::string> note;
    } cases[]{
        {State(PageFreshness::Changed{{3}}), "Changed since this page was written; this is the old line"},
        {State(PageFreshness::SourceGone{}), "File gone since this page was written; this is the old line"},
        {State(PageFreshness::FileChanged{}), "File changed since this was imported; this is the old text"},
        {State(PageFreshness::FileGone{}), "File gone since this was imported; this is the old text"},
        {State(PageFreshness::Moved{9}), std::nullopt},
        {State(PageFreshness::Current{}), std::nullopt},
        {State(PageFreshness::Unknown{}), std::nullopt},
        {State(PageFreshness::DocumentRemoved{}), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note.value_or("no note"));
        MarginAsk::PassageIDs ids;
        const auto lines = MarginAsk::citedLines({{"c1", 0, fileLines, c.state}}, store, place, ids, 9);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].heading, c.note);

        // A library passage keeps its own heading in front of the note.
        const auto passages = MarginAsk::citedLines({{"c2", 0, library, c.state}}, store, place, ids, 9);
        ASSERT_FALSE(passages.empty());
        for (const PassageHit& hit : passages) {
            ASSERT_TRUE(hit.heading);
            EXPECT_EQ(*hit.heading, c.note ? "Moon · " + *c.note : "Moon");
        }
    }
}

}  // namespace
}  // namespace nivlet::margin_gather_test
