#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "margin/MarginLine.h"
#include "library/MarginThread.h"
#include "reading/ReadingPlan.h"
#include "support/PassageDocuments.h"

namespace nivlet::margin_line_test {
namespace {

using Answer = MarginLine::Answer;
using Button = MarginLine::Button;
using Kind = MarginThread::Kind;
using Guide = MarginThread::Guide;

TEST(MarginLineTest, HoldLinesWithTheirButtons) {
    const Button settings("Settings", Answer::settings);
    const Button tryAgain("Try again", Answer::tryAgain);
    struct Case {
        MarginHold hold;
        MarginLine line;
    };
    const std::vector<Case> cases{
        {MarginHold::blocked(MemoryHold::aiOff, "Codex"),
         MarginLine("Read with AI is off", settings, Button::notNow(), std::nullopt)},
        {MarginHold::blocked(MemoryHold::nothingConnected, "Claude Code"),
         MarginLine("Nothing connected", settings, Button::notNow(), std::nullopt)},
        {MarginHold::blocked(MemoryHold::notSignedIn, "Claude Code"),
         MarginLine("Claude Code is not signed in", settings, Button::notNow(), std::nullopt)},
        {MarginHold::blocked(MemoryHold::notSignedIn, "Codex"),
         MarginLine("Codex is not signed in", settings, Button::notNow(), std::nullopt)},
        {MarginHold::secret({"AWS key", "AWS key", "Private key"}),
         MarginLine("AWS key and Private key in this text. Not sent.", Button("Don\u2019t send", Answer::dismiss),
                    Button("Send anyway", Answer::sendAnyway), std::nullopt)},
        {MarginHold::failed("Took too long", "timed out after 120 s"),
         MarginLine("Took too long", tryAgain, Button::notNow(), "timed out after 120 s")},
        {MarginHold::failed("Took too long"), MarginLine("Took too long", tryAgain, Button::notNow(), std::nullopt)},
        {MarginHold::unanswered(), MarginLine("Not answered.", tryAgain, Button::notNow(), std::nullopt)},
        {MarginHold::nothingToRead(), MarginLine("Nothing to read this from. Nothing was sent.",
                                                 Button("Dismiss", Answer::dismiss), std::nullopt, std::nullopt)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.hold.line(), c.line) << c.line.text;
    EXPECT_EQ(MemoryHolds::readsLine(MemoryHold::notSignedIn, "Codex"),
              MarginHold::blocked(MemoryHold::notSignedIn, "Codex").line());
    // The hold names the back-end in use; the other holds read the same for every back-end.
    EXPECT_EQ(MemoryHolds::line(MemoryHold::notSignedIn, "Codex"), "Codex is not signed in");
    EXPECT_EQ(MemoryHolds::line(MemoryHold::notSignedIn, "Claude Code"), "Claude Code is not signed in");
    EXPECT_EQ(MemoryHolds::line(MemoryHold::nothingConnected, "Codex"), "Nothing connected");
    EXPECT_EQ(MarginHold::failure(TimedOut()), MarginHold::failure(TimedOut()));
}

TEST(MarginLineTest, SettingNames) {
    EXPECT_EQ(enumFromRaw<MarginShow>("marks"), MarginShow::marks);
    EXPECT_FALSE(enumFromRaw<MarginShow>("Marks"));
    EXPECT_EQ(enumFromRaw<MarginSpeak>("reads"), MarginSpeak::reads);
    EXPECT_EQ(allCases<MarginShow>().size(), 3u);
}

MarginThread threadOf(Kind kind, std::optional<Guide> guide = std::nullopt, std::int64_t first = 0,
                      const std::string& text = "a note") {
    MarginThread t = MarginThread::readerNote(UUID::random(), WordRange(first, first, "w", std::nullopt, std::nullopt),
                                              text, 1);
    t.kind = kind;
    t.guide = guide;
    return t;
}

std::vector<UUID> ids(const std::vector<MarginThread>& threads) {
    std::vector<UUID> out;
    for (const MarginThread& t : threads) out.push_back(t.id);
    return out;
}

TEST(MarginLineTest, VisibleThreads) {
    const MarginThread ask = threadOf(Kind::ask);
    const MarginThread context = threadOf(Kind::read, Guide::context, 1);
    const MarginThread watchLate = threadOf(Kind::read, Guide::watch, 9);
    const MarginThread why = threadOf(Kind::read, Guide::why, 2);
    const MarginThread watchEarly = threadOf(Kind::read, Guide::watch, 3);
    const MarginThread means = threadOf(Kind::read, Guide::means, 0);
    const MarginThread plainRead = threadOf(Kind::read);
    const std::vector<MarginThread> all{ask, context, watchLate, why, watchEarly, means, plainRead};

    using V = std::vector<UUID>;
    EXPECT_EQ(ids(MarginThread::visible(all, MarginShow::margin, MarginSpeak::reads, std::nullopt)),
              (V{ask.id, watchLate.id, why.id, watchEarly.id}));
    EXPECT_EQ(ids(MarginThread::visible(all, MarginShow::margin, MarginSpeak::reads, means.id)),
              (V{ask.id, watchLate.id, why.id, watchEarly.id, means.id}));
    EXPECT_EQ(ids(MarginThread::visible(all, MarginShow::margin, MarginSpeak::ask, std::nullopt)), (V{ask.id}));
    EXPECT_EQ(ids(MarginThread::visible(all, MarginShow::margin, MarginSpeak::ask, context.id)), (V{ask.id, context.id}));
    EXPECT_EQ(ids(MarginThread::visible(all, MarginShow::marks, MarginSpeak::reads, std::nullopt)), V{});
    EXPECT_EQ(ids(MarginThread::visible(all, MarginShow::marks, MarginSpeak::reads, ask.id)), V{ask.id});
    EXPECT_EQ(ids(MarginThread::visible(all, MarginShow::off, MarginSpeak::reads, ask.id)), V{});

    EXPECT_TRUE(why.isGuide());
    EXPECT_FALSE(plainRead.isGuide());
    const MarginThread empty = threadOf(Kind::ask, std::nullopt, 0, "");
    EXPECT_EQ(ids(MarginThread::listed({ask, why, empty, plainRead})), (V{ask.id, plainRead.id}));
}

TEST(MarginLineTest, AThreadStandsWhileItsWordsStay) {
    const Document before = test::documentOf("Tides", {test::para("b1", "The moon pulls the sea.")});
    const ReadingPlan plan(before);
    MarginThread thread = threadOf(Kind::ask);
    thread.range = plan.wordRange(1, 2, std::nullopt);
    EXPECT_TRUE(thread.stands(plan));

    Document edited = before;
    edited.blocks[0].runs[0].text = "The sun pulls the sea.";
    EXPECT_FALSE(thread.stands(ReadingPlan(edited)));

    for (auto [first, last] : {std::pair{2, 1}, std::pair{-1, 1}, std::pair{1, 99}}) {
        MarginThread bad = thread;
        bad.range->first = first;
        bad.range->last = last;
        EXPECT_FALSE(bad.stands(plan)) << first << "-" << last;
    }
    thread.range.reset();
    EXPECT_FALSE(thread.stands(plan));
}

TEST(MarginLineTest, QuotesOccurWithTheirSpaceCollapsed) {
    EXPECT_TRUE(quoteOccurs("moon  pulls\nthe", "The moon pulls the sea."));
    EXPECT_TRUE(quoteOccurs(" tide ", "Low tide"));
    EXPECT_FALSE(quoteOccurs("sea", "The sea"));
    EXPECT_FALSE(quoteOccurs("Moon pulls", "The moon pulls"));
    EXPECT_TRUE(quoteOccurs("cafe\u0301 au", "the caf\u00E9 au lait"));
    EXPECT_TRUE(quoteOccurs("abab abac", "abab abab abac"));
    EXPECT_FALSE(quoteOccurs("abab abac", "abab abab abab"));
}

TEST(MarginLineTest, LongRepetitiveQuotesAreFoundInOnePass) {
    // Matching almost the whole quote at every place of the text would take minutes here.
    const std::string lines(2'000'000, 'a');
    EXPECT_FALSE(quoteOccurs(std::string(1'000'000, 'a') + "b", lines));
    EXPECT_TRUE(quoteOccurs(std::string(1'000'000, 'a'), lines + "b"));
}

}  // namespace
}  // namespace nivlet::margin_line_test
