#include "writers/SessionAsker.h"

#include <gtest/gtest.h>

#include "toolservers/LibraryToolSession.h"
#include "library/LibraryStore.h"
#include "platform/Text.h"
#include "reading/ReadingPlanQuotes.h"
#include "support/Caught.h"
#include "support/FakeEngine.h"
#include "support/FixedDates.h"
#include "support/MCPHTTPClient.h"
#include "support/PassageDocuments.h"
#include "support/TempFolder.h"

namespace nivlet::session_asker_test {
namespace {

using test::block;
using test::FakeEngine;
using test::para;
using Passage = SessionAsker::Reply::Passage;

using test::december;

Document millsPage() {
    return test::documentOf("Valley mills", {block("b1", Block::Kind::heading(1), "Valley mills"),
                                             para("b2", "The old mill closed when the river froze in January."),
                                             block("b3", Block::Kind::code("sh"), "make mills"),
                                             para("b4", "The mill\u2019s wheel \u201Cfroze\u201D solid, they said."),
                                             block("b5", Block::Kind::listItem(0), "Bakers moved to town.")});
}

std::string answer(const std::string& scope, const std::string& text, const std::string& block,
                   const std::string& quote, const std::string& why = "", json edits = json::array()) {
    return json{{"scope", scope}, {"answer", text}, {"block", block}, {"quote", quote}, {"why", why}, {"edits", edits}}
        .dump();
}

SessionAsker::Answer decodedAnswer(const std::string& text) { return decoded<SessionAsker::Answer>(replyFromText(text)); }

TEST(SessionAskerTest, SystemPromptToolParagraphAndSchema) {
    EXPECT_EQ(Text::graphemeCount(SessionAsker::systemPrompt()), 2253u);
    EXPECT_EQ(Text::graphemeCount(SessionAsker::toolParagraph()), 338u);
    EXPECT_EQ(SessionAsker::schema().dump(),
              R"({"additionalProperties":false,"properties":{"answer":{"type":"string"},"block":{"type":"string"},)"
              R"("edits":{"items":{"additionalProperties":false,"properties":{"action":{"enum":["replace",)"
              R"("insert_after","delete"],"type":"string"},"block":{"type":"string"},"markdown":{"type":"string"}},)"
              R"("required":["block","action","markdown"],"type":"object"},"type":"array"},"quote":{"type":"string"},)"
              R"("scope":{"enum":["passage","page"],"type":"string"},"why":{"type":"string"}},)"
              R"("required":["scope","answer","block","quote","why","edits"],"type":"object"})");
}

TEST(SessionAskerTest, PromptShowsTheSessionsLastEightTurnsAndTheFirst160Blocks) {
    Document page = millsPage();
    page.blocks.resize(2);
    EXPECT_EQ(SessionAsker::prompt("Why?", page),
              "Title: Valley mills\n\nThe page, block by block:\n[b1]\n# Valley mills\n\n"
              "[b2]\nThe old mill closed when the river froze in January.\n\nThe reader asks now:\nWhy?");

    page.session = PageSession("Why did the mill close?", "Mills", {}, PageSession::State::written, december);
    EXPECT_EQ(SessionAsker::prompt("Why?", page).find("Asked since:"), std::string::npos);
    for (int i = 1; i <= 11; ++i) {
        PageSession::Turn turn;
        turn.question = "Q" + std::to_string(i);
        turn.scope = i == 11 ? PageSession::Scope::page : PageSession::Scope::passage;
        turn.answer = "A" + std::to_string(i);
        page.session->turns.push_back(turn);
    }
    const std::string prompt = SessionAsker::prompt("Why?", page);
    EXPECT_TRUE(prompt.starts_with("Title: Valley mills\nProject: Mills\nFirst question: Why did the mill close?\n"
                                   "Asked since:\n- Q4 (passage): A4\n- Q5 (passage): A5\n"));
    EXPECT_NE(prompt.find("- Q10 (passage): A10\n- Q11 (page): A11\n\nThe page, block by block:\n"), std::string::npos);
    EXPECT_EQ(prompt.find("Q3 "), std::string::npos);

    page.blocks.clear();
    for (int i = 1; i <= 200; ++i) page.blocks.push_back(para("b" + std::to_string(i), "Words " + std::to_string(i) + "."));
    const std::string long_ = SessionAsker::prompt("Why?", page);
    EXPECT_NE(long_.find("[b160]\nWords 160.\n\nThe reader asks now:"), std::string::npos);
    EXPECT_EQ(long_.find("[b161]"), std::string::npos);
}

// A passage answer always lands beside a text block, found by its id or else by its quote; the
// quote carried back is the block's own words.
TEST(SessionAskerTest, PassageAnswersFindTheirBlockAndQuote) {
    struct Case {
        const char* name;
        std::string reply;
        Passage expected;
    };
    const std::vector<Case> cases = {
        {"id in brackets, upper case, line feed", answer("passage", " It froze. ", "[B2]\n", "the RIVER froze"),
         {"b2", "the river froze", "It froze."}},
        {"case, curly quotes, end punctuation", answer("passage", "Ice.", "b4", "\"the mill's wheel \"froze\" solid.\""),
         {"b4", "The mill\u2019s wheel \u201Cfroze\u201D solid,", "Ice."}},
        {"a code block's id follows the quote", answer("passage", "Ice.", "b3", "river froze in January"),
         {"b2", "river froze in January.", "Ice."}},
        {"a quote found nowhere: the first text block", answer("passage", "Ice.", "b3", "the sea rose"),
         {"b1", std::nullopt, "Ice."}},
        {"an empty quote never matches", answer("passage", "Ice.", "b5", "  "), {"b5", std::nullopt, "Ice."}},
        {"\"Page\" is no page scope", answer("Page", "Ice.", "b2", "old mill", "Why.", json::array()),
         {"b2", "old mill", "Ice."}},
    };
    const Document page = millsPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SessionAsker::Reply reply = SessionAsker::reply(decodedAnswer(c.reply), "Q", page, december);
        EXPECT_EQ(reply, SessionAsker::Reply{c.expected});
    }

    // A page without text blocks keeps the id the model gave, normalised.
    Document codeOnly = millsPage();
    codeOnly.blocks = {block("b3", Block::Kind::code(), "make")};
    EXPECT_EQ(SessionAsker::reply(decodedAnswer(answer("passage", "Ice.", "[B9]", "make")), "Q", codeOnly, december),
              (SessionAsker::Reply{Passage{"b9", std::nullopt, "Ice."}}));
}

// Page edits become proposals of the first 160 blocks only; an empty why takes the answer.
TEST(SessionAskerTest, PageAnswersBecomeProposals) {
    Document page = millsPage();
    for (int i = 6; i <= 200; ++i) page.blocks.push_back(para("b" + std::to_string(i), "Words " + std::to_string(i) + "."));
    const json edits = {{{"block", "b2"}, {"action", "replace"}, {"markdown", "The mill closed in the thaw."}},
                        {{"block", "b170"}, {"action", "delete"}, {"markdown", ""}}};
    const SessionAsker::Reply reply = SessionAsker::reply(
        decodedAnswer(answer("page", " The closing date is corrected. ", "", "", " ", edits)), "  When? ", page, december);
    const auto* edited = std::get_if<SessionAsker::Reply::Page>(&reply.value);
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->why, "The closing date is corrected.");
    ASSERT_EQ(edited->proposals.size(), 1u);
    EXPECT_EQ(edited->proposals[0].edit.block, "b2");
    EXPECT_EQ(edited->proposals[0].why, "The closing date is corrected.");
    EXPECT_EQ(edited->proposals[0].documentID, page.id);

    // A passage answer may still name a text block past the 160th.
    EXPECT_EQ(SessionAsker::reply(decodedAnswer(answer("passage", "Ice.", "b180", "")), "Q", page, december),
              (SessionAsker::Reply{Passage{"b180", std::nullopt, "Ice."}}));
}

struct SessionAskerAskTest : ::testing::Test {
    test::TempFolder folder;
    LibraryStore store{folder.path() / "library.sqlite", [] { return december; }};

    std::shared_ptr<LibraryToolSession> session() {
        return std::make_shared<LibraryToolSession>(store, LibraryToolSession::Scope::library(), false,
                                                    std::vector<FolderSource>{}, [] { return december; },
                                                    Calendar{"en_US", "UTC"});
    }
    static bool served(const std::string& url) {
        try {
            test::MCPHTTPClient(url).initialize();
            return true;
        } catch (const test::MCPHTTPClient::Failure&) {
            return false;
        }
    }
};

TEST_F(SessionAskerAskTest, OneCallWithTheSessionRegisteredForItAlone) {
    auto engine = std::make_shared<FakeEngine>(true);
    SessionAsker asker(FakeEngine::connection(engine), "m", HTTPSession::shared());
    asker.clock = [] { return december; };
    asker.tools = session();
    bool servedDuring = false;
    engine->during([&](const ModelRequest& request, std::stop_token) { servedDuring = served(request.tools->url); });
    engine->replies(answer("passage", "Ice.", "b2", "river froze")).fails(ModelError::truncated());

    EXPECT_EQ(asker.ask("  Why?\n", millsPage()), (SessionAsker::Reply{Passage{"b2", "river froze", "Ice."}}));
    EXPECT_TRUE(servedDuring);
    EXPECT_THROW(asker.ask("Why?", millsPage()), ModelError);

    const std::vector<ModelRequest> sent = engine->requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(test::settings(sent[0]), "medium 8000 300s retried tools");
    EXPECT_EQ(sent[0].system, SessionAsker::systemPrompt() + SessionAsker::toolParagraph());
    EXPECT_TRUE(sent[0].prompt.ends_with("The reader asks now:\nWhy?"));
    EXPECT_EQ(sent[0].schema, SessionAsker::schema());
    EXPECT_EQ(asker.tools->callLimit, 16);
    EXPECT_EQ(asker.tools->passageLimit, LibraryToolSession::defaultPassageLimit);
    for (const ModelRequest& request : sent) EXPECT_FALSE(served(request.tools->url));
}

TEST_F(SessionAskerAskTest, NoToolsWithoutASessionOrABackEndThatUsesThem) {
    auto engine = std::make_shared<FakeEngine>(false);
    SessionAsker asker(FakeEngine::connection(engine), "m", HTTPSession::shared());
    asker.tools = session();
    engine->replies(answer("passage", "Ice.", "b2", ""));
    asker.ask("Why?", millsPage());
    EXPECT_EQ(test::settings(engine->requests()[0]), "medium 8000 300s retried");
    EXPECT_EQ(engine->requests()[0].system, SessionAsker::systemPrompt());
    EXPECT_EQ(asker.tools->callLimit, LibraryToolSession::defaultCallLimit);

    // A reply missing a key is the back-end's malformed reply.
    engine->replies(R"({"scope":"passage","answer":"Ice.","block":"b2","quote":"","why":""})");
    EXPECT_THROW(asker.ask("Why?", millsPage()), ModelError);
}

// Quotes are compared word by word, lower-cased, curly quotation marks straight, punctuation at
// the quote's two ends ignored; the block's own words come back.
TEST(SessionAskerTest, QuotesAreFoundWordByWord) {
    struct Case {
        const char* name;
        std::string text;
        std::string quote;
        std::optional<std::string> found;
    };
    std::string repetitive;
    for (int i = 0; i < 20'000; ++i) repetitive += "a ";
    std::string nearMiss;
    for (int i = 0; i < 2'000; ++i) nearMiss += "a ";
    const std::vector<Case> cases = {
        {"one word, both ends", "The river (froze) at last.", "froze!", "(froze)"},
        {"two words", "Then the river froze.", "River FROZE", "river froze."},
        {"inner punctuation counts", "The mill, the wheel.", "mill the wheel", std::nullopt},
        {"a repeated inner word", "a b a b a b c d", "b a b c", "b a b c"},
        {"curly and straight quotes", "He said \u201Cno\u201D and \u2018left\u2019.", "\"no\" and 'left'",
         "\u201Cno\u201D and \u2018left\u2019."},
        {"an end word of punctuation alone", "Stop \u2014 the river froze.", "\u2014 the river", "\u2014 the river"},
        {"a quote longer than the block", "Two words.", "two words more", std::nullopt},
        {"20,000 words found at the end", repetitive + "b", nearMiss + "b",
         nearMiss.substr(0, nearMiss.size() - 1) + " b"},
        {"20,000 words, a near miss everywhere", repetitive, nearMiss + "b", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SessionAsker::quoteIn(para("b1", c.text), c.quote), c.found);
    }
}

TEST(SessionAskerTest, WordRangeOfABlockAndQuote) {
    Document page = millsPage();
    page.blocks[1] = para("b2", "The old mill closed. The river froze in January.");
    const ReadingPlan plan(page);
    EXPECT_FALSE(wordRangeInBlock(plan, "b99", "river"));
    EXPECT_EQ(wordRangeInBlock(plan, "b2", "river froze")->quote, "river froze");
    EXPECT_EQ(wordRangeInBlock(plan, "b2", "the sea")->quote, "The old mill closed.");  // the first sentence
    EXPECT_EQ(wordRangeInBlock(plan, "b2", std::nullopt)->quote, "The old mill closed.");
    const std::optional<WordRange> code = wordRangeInBlock(plan, "b3", "make");
    ASSERT_TRUE(code);
    EXPECT_EQ(code, plan.wordRangeOfBlock("b3"));
}

}  // namespace
}  // namespace nivlet::session_asker_test
