#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "margin/MarginAsk.h"
#include "reading/CitationIndex.h"
#include "reading/ReadingPlan.h"
#include "model/GeneratedPage.h"
#include "support/PassageDocuments.h"

namespace nivlet::margin_ask_test {
namespace {

using Kind = MarginThread::Kind;
using Who = MarginThread::Message::Who;
using Message = MarginThread::Message;
using MarginAsk::Request;
using MarginAsk::SectionPlace;
using Standing = SectionPlace::Standing;

const UUID documentID = *UUID::parse("0E984725-C51C-4BF4-9960-E1C80E27ABA0");

Message you(const std::string& text) { return Message::you(text); }
Message claude(std::vector<std::string> sentences, std::optional<std::string> unsaid = std::nullopt) {
    std::vector<MarginThread::Sentence> said;
    for (std::string& s : sentences) said.emplace_back(std::move(s), std::vector<MarginThread::Citation>{});
    return Message(UUID::random(), Who::claude, "", std::move(said), std::move(unsaid), {}, false, 0, std::nullopt,
                   std::nullopt);
}

MarginThread threadOf(Kind kind, std::vector<Message> messages, std::optional<std::string> quote = std::nullopt) {
    std::optional<WordRange> range;
    if (quote) range = WordRange(0, 1, *quote, std::nullopt, std::nullopt);
    return MarginThread(UUID::random(), documentID, kind, std::move(range), std::move(messages), 1, std::nullopt,
                        std::nullopt, std::nullopt);
}

TEST(MarginAskTest, RequestsOfEachKind) {
    struct Case {
        std::string name;
        MarginThread thread;
        Request request;
    };
    const std::vector<Case> cases{
        {"explain ignores typed text", threadOf(Kind::explain, {you("ignored")}, " the tide "),
         Request{"Explain these words from the page, in plainer words, without repeating them: \"the tide\"",
                 std::nullopt, " the tide ", 0, 0, false, false}},
        {"ask", threadOf(Kind::ask, {you("  why?  ")}, " the tide "),
         Request{"About these words from the page: \"the tide\"\nwhy?", std::nullopt, "why?  the tide ", 0, 0, false,
                 false}},
        {"follow-up", threadOf(Kind::ask, {you("why?"), claude({"The moon.", ""}, "No more."), you("when?")}, "the tide"),
         Request{"when?", "The note so far:\nOn these words: \"the tide\"\nReader: why?\nYou: The moon.  No more.",
                 "when? the tide", 0, 0, false, false}},
        {"follow-up without a quote", threadOf(Kind::ask, {you("why?"), claude({"A."}), you("and?")}),
         Request{"and?", "The note so far:\nReader: why?\nYou: A.", "and? ", 0, 0, false, false}},
        {"chat alone", threadOf(Kind::chat, {you(" What am I still missing? ")}),
         Request{"What am I still missing?", std::nullopt, "What am I still missing?", 0, 0, false, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(MarginAsk::request(c.thread, {}, {}, std::nullopt, std::nullopt), c.request) << c.name;
}

TEST(MarginAskTest, AChatCarriesGistPlaceNotesHighlightsAndTheLastMessages) {
    std::vector<Message> messages;
    for (int i = 1; i <= 10; ++i) messages.push_back(i % 2 ? you("q" + std::to_string(i)) : claude({"a" + std::to_string(i)}));
    messages.push_back(you("last?"));
    const MarginThread chat = threadOf(Kind::chat, messages);

    std::vector<MarginThread> others;
    for (int i = 1; i <= 9; ++i)
        others.push_back(threadOf(Kind::explain, {claude({"reply " + std::to_string(i)})}, "words " + std::to_string(i)));
    others.push_back(threadOf(Kind::read, {claude({"a guide"})}, "read"));
    others.push_back(threadOf(Kind::chat, {claude({"a chat"})}, "chat"));
    others.push_back(threadOf(Kind::explain, {claude({})}, "empty answer"));
    others.push_back(threadOf(Kind::ask, {you("unanswered")}, "unanswered"));

    std::vector<std::string> highlights;
    for (int i = 1; i <= 11; ++i) highlights.push_back("h" + std::to_string(i));
    highlights.back() = std::string(301, 'x');

    const Request request = MarginAsk::request(chat, others, highlights, "A book on tides", "The reader's place.");
    std::string expected = "What you said this document is, earlier: A book on tides\nThe reader's place.\n"
                           "The reader's notes on this document:";
    for (int i = 2; i <= 9; ++i) expected += "\n- On \"words " + std::to_string(i) + "\": reply " + std::to_string(i);
    expected += "\nWhat the reader highlighted:";
    for (int i = 4; i <= 10; ++i) expected += "\n- h" + std::to_string(i);
    expected += "\n- " + std::string(300, 'x');
    expected += "\nReader: q5\nYou: a6\nReader: q7\nYou: a8\nReader: q9\nYou: a10";
    EXPECT_EQ(request, (Request{"last?", expected, "last?", 8, 8, true, true}));
}

TEST(MarginAskTest, ThePlaceLine) {
    auto section = [](std::optional<std::string> title, Standing standing, bool current = false) {
        return SectionPlace{std::move(title), standing, current};
    };
    EXPECT_FALSE(MarginAsk::readerPlace({section("Only", Standing::read)}));
    EXPECT_EQ(MarginAsk::readerPlace({section("One", Standing::read), section("Two", Standing::begun)}),
              "The reader's place in this document: read: \"One\"; opened, not finished: \"Two\".");

    std::vector<SectionPlace> seven{section("Intro", Standing::read), section(std::nullopt, Standing::read),
                                    section("Tides", Standing::begun, true)};
    for (int i = 0; i < 4; ++i) seven.push_back(section(std::nullopt, Standing::notOpened));
    EXPECT_EQ(MarginAsk::readerPlace(seven),
              "The reader's place in this document: in \"Tides\", section 3 of 7; read: \"Intro\", \"Intro, continued\"; "
              "not opened: \"Tides, continued\", \"Tides, continued\", \"Tides, continued\", \"Tides, continued\".");

    std::vector<SectionPlace> fifteen(15, section(std::nullopt, Standing::notOpened));
    std::string names;
    for (int i = 1; i <= 12; ++i) names += (i > 1 ? ", \"Section " : "\"Section ") + std::to_string(i) + "\"";
    EXPECT_EQ(MarginAsk::readerPlace(fifteen),
              "The reader's place in this document: not opened: " + names + " and 3 more.");
}

TEST(MarginAskTest, PlaceOfAThreadInItsPlan) {
    using test::para;
    const Document document = test::documentOf("Tides", {test::block("b1", Block::Kind::heading(1), "Tides"),
                                                          para("b2", "The moon pulls the sea."),
                                                          para("b3", "Twice a day it rises.")});
    const ReadingPlan plan(document);
    MarginThread thread = threadOf(Kind::ask, {you("why?")});
    thread.range = plan.wordRange(plan.wordRangeOfBlock("b2")->first, plan.wordRangeOfBlock("b3")->last, std::nullopt);

    const MarginAsk::Place place = MarginAsk::place(thread, plan, nullptr);
    EXPECT_EQ(place.document, document.id);
    EXPECT_EQ(place.title, "Tides");
    EXPECT_EQ(place.blocks, (std::vector<std::int64_t>{1, 2}));
    ASSERT_EQ(place.sections.size(), plan.sections.size());
    EXPECT_EQ(place.sections[0].blocks, plan.sections[0].blocks);
    EXPECT_FALSE(place.page);

    thread.range = plan.wordRangeOfBlock("b2");
    EXPECT_EQ(MarginAsk::place(thread, plan, nullptr).blocks, std::vector<std::int64_t>{1});
    thread.range->last = 999;
    EXPECT_TRUE(MarginAsk::place(thread, plan, nullptr).blocks.empty());
    thread.range.reset();
    EXPECT_TRUE(MarginAsk::place(thread, plan, nullptr).blocks.empty());
}

TEST(MarginAskTest, OnAPageTheClaimsUnderTheWordsAndTheirSources) {
    using test::para;
    Document page = test::documentOf("Page", {para("b1", "The moon pulls the sea."), para("b2", "Tides come twice a day.")});
    page.generated = GeneratedPage();
    const SourceRef first("notes/a.md", 1, 2, "moon", SourceRef::Check(SourceRef::Unchecked{}));
    const SourceRef second("notes/b.md", 4, 4, "pulls", SourceRef::Check(SourceRef::Unchecked{}));
    const SourceRef third("notes/c.md", 9, 9, "twice", SourceRef::Check(SourceRef::Unchecked{}));
    page.claims = std::vector<Claim>{Claim("c1", Claim::TextSpan{"b1", 0, 23}, false, {first, second}),
                                     Claim("c2", Claim::TextSpan{"b2", 0, 23}, false, {third})};
    const ReadingPlan plan(page);
    const auto citations = CitationIndex::make(plan);
    ASSERT_TRUE(citations);
    MarginThread thread = threadOf(Kind::ask, {you("why?")});
    thread.range = plan.wordRange(plan.wordRangeOfBlock("b1")->first + 1, plan.wordRangeOfBlock("b1")->first + 2,
                                  std::nullopt);

    const MarginAsk::Place place = MarginAsk::place(thread, plan, &*citations);
    ASSERT_TRUE(place.page);
    const MarginAsk::Cited c1a{"c1", 0, first, std::nullopt};
    const MarginAsk::Cited c1b{"c1", 0, second, std::nullopt};
    const MarginAsk::Cited c2{"c2", 1, third, std::nullopt};
    EXPECT_EQ(place.page->cited, (std::vector<MarginAsk::Cited>{c1a, c1b}));
    EXPECT_EQ(place.page->all, (std::vector<MarginAsk::Cited>{c1a, c1b, c2}));
    ASSERT_EQ(place.page->sections.size(), plan.sections.size());
    EXPECT_EQ(place.page->sections[0].text, "The moon pulls the sea.\nTides come twice a day.");
    EXPECT_TRUE(MarginAsk::place(thread, plan, nullptr).page->all.empty());
}

TEST(MarginAskTest, EachCitedSourceTakesTheFreshnessStateAtItsPosition) {
    using test::para;
    Document page = test::documentOf("Page", {para("b1", "The moon pulls the sea.")});
    page.generated = GeneratedPage();
    const SourceRef a("a.md", 1, 1, "moon", SourceRef::Check(SourceRef::Unchecked{}));
    const SourceRef b("b.md", 2, 2, "pulls", SourceRef::Check(SourceRef::Unchecked{}));
    const SourceRef c("c.md", 3, 3, "sea", SourceRef::Check(SourceRef::Unchecked{}));
    page.claims = std::vector<Claim>{Claim("c1", Claim::TextSpan{"b1", 0, 23}, false, {a, b, c})};
    const ReadingPlan plan(page);
    const auto citations = CitationIndex::make(plan);
    ASSERT_TRUE(citations);
    const MarginThread thread = threadOf(Kind::ask, {you("why?")});
    using State = PageFreshness::State;
    // The report lists two states for a claim of three sources: the third has none.
    const PageFreshness report(true, std::nullopt,
                               {{"c1", {State(PageFreshness::Moved{7}), State(PageFreshness::SourceGone{})}}});

    const auto all = MarginAsk::place(thread, plan, &*citations, &report).page->all;
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].state, State(PageFreshness::Moved{7}));
    EXPECT_EQ(all[1].state, State(PageFreshness::SourceGone{}));
    EXPECT_FALSE(all[2].state);
    const PageFreshness otherClaim(true, std::nullopt, {{"c9", {State(PageFreshness::SourceGone{})}}});
    EXPECT_FALSE(MarginAsk::place(thread, plan, &*citations, &otherClaim).page->all[0].state);
    EXPECT_FALSE(MarginAsk::place(thread, plan, &*citations).page->all[0].state);
}

}  // namespace
}  // namespace nivlet::margin_ask_test
