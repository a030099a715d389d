// The writers' tool road end to end: a real library tool session on the shared tool server,
// reached over HTTP by the fake engine acting as the model's MCP client.
#include "toolservers/LibraryWriterTools.h"

#include <gtest/gtest.h>

#include "writers/AnswerRequest.h"
#include "writers/EditWriter.h"
#include "toolservers/LibraryToolSession.h"
#include "library/LibraryEntry.h"
#include "library/LibraryStore.h"
#include "support/FakeEngine.h"
#include "support/MCPHTTPClient.h"
#include "support/PassageDocuments.h"
#include "support/TempFolder.h"

namespace nivlet::tool_road_test {
namespace {

using test::FakeEngine;
using test::MCPHTTPClient;
using test::para;

constexpr Date now = 819028800;  // 2026-12-15 12:00 UTC

// What a request to `url` gets now: its HTTP status.
long statusOf(const std::string& url) {
    return MCPHTTPClient(url).post(json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}}).status;
}

struct ToolRoadTest : ::testing::Test {
    test::TempFolder folder;
    LibraryStore store{folder.path() / "library.sqlite", [] { return now; }};
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>(true);

    Document saved(std::string title, std::vector<Block> blocks) {
        Document document = test::documentOf(std::move(title), std::move(blocks));
        store.save(LibraryEntry(document, 0, std::nullopt, std::nullopt));
        return document;
    }
    std::shared_ptr<LibraryWriterTools> tools() {
        return std::make_shared<LibraryWriterTools>(std::make_shared<LibraryToolSession>(
            store, LibraryToolSession::Scope::library(), false, std::vector<FolderSource>{}, [] { return now; },
            Calendar("en_US", "UTC")));
    }
    // Eight passages for the prompt, none of them from the library: what the model finds
    // there is numbered from p9.
    static std::vector<PassageHit> prompted() {
        std::vector<PassageHit> hits;
        for (std::int64_t n = 1; n <= 8; ++n) {
            PassageHit hit;
            hit.id = 1000 + n;
            hit.documentID = UUID::random();
            hit.title = "Notes " + std::to_string(n);
            hit.text = "Passage " + std::to_string(n) + " says the river floods every spring after the snow melts.";
            hits.push_back(hit);
        }
        return hits;
    }
    AnswerRequest question(std::shared_ptr<WriterTools> session) const {
        AnswerRequest request;
        request.question = "What happened to the mill?";
        request.passages = prompted();
        request.model = "m";
        request.tools = std::move(session);
        return request;
    }
};

TEST_F(ToolRoadTest, AModelThatSearchesCitesWhatItFoundAndTheAnswerPasses) {
    const Document records = saved("Mill records", {para("b1", "Records show the mill closed in winter of that year."),
                                                    para("b2", "Bakers moved to town.")});
    engine->calls("search", json{{"query", "mill closed winter"}}).repliesWithFixture("answer-cites-p9.json");

    const std::optional<AnswerPhase> phase = question(tools()).run(FakeEngine::connection(engine));
    ASSERT_TRUE(phase);
    const auto* answered = std::get_if<AnswerPhase::Answered>(&phase->value);
    ASSERT_TRUE(answered) << testing::PrintToString(phase->value.index());
    const PassageAnswer& answer = answered->answer;
    ASSERT_EQ(answer.sentences.size(), 2u);
    // The whole ledger: the eight given, then what the search showed from p9 on.
    ASSERT_GT(answer.passages.size(), 8u);
    EXPECT_EQ(answer.passages[8].documentID, records.id);
    EXPECT_EQ(answer.sentences[0].citations.at(0).number, 9);
    EXPECT_EQ(answer.sentences[0].citations.at(0).passage, answer.passages[8].id);
    EXPECT_EQ(answer.sentences[1].citations.at(0).number, 2);

    const std::vector<FakeEngine::ToolVisit> visits = engine->visits();
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0].offered, (std::vector<std::string>{"search", "read", "list_documents"}));
    ASSERT_EQ(visits[0].results.size(), 1u);
    EXPECT_FALSE(visits[0].results[0].isError);
    EXPECT_TRUE(visits[0].results[0].text.starts_with("[p9] Mill records\nRecords show the mill closed"))
        << visits[0].results[0].text;
    EXPECT_EQ(engine->requests().at(0).tools->url, visits[0].url);
    EXPECT_EQ(statusOf(visits[0].url), 404);
}

TEST_F(ToolRoadTest, TheEndpointIsGoneAfterEveryWayOut) {
    saved("Mill records", {para("b1", "Records show the mill closed in winter of that year.")});
    struct Case {
        const char* name;
        std::function<void(FakeEngine&, std::stop_source&)> script;
        bool shown;  // whether the run shows a phase (a cancelled one shows nothing)
    };
    const std::vector<Case> cases = {
        {"answered", [](FakeEngine& fake, std::stop_source&) {
             fake.calls("search", json{{"query", "mill"}}).repliesWithFixture("answer-cites-p9.json");
         }, true},
        {"failed call", [](FakeEngine& fake, std::stop_source&) {
             fake.calls("search", json{{"query", "mill"}}).fails(ModelError::truncated());
         }, true},
        // Nothing was searched, so no p9 was shown: the check fails the answer.
        {"failed check", [](FakeEngine& fake, std::stop_source&) {
             fake.calls("list_documents").repliesWithFixture("answer-cites-p9.json");
         }, true},
        {"cancelled", [](FakeEngine& fake, std::stop_source& stop) {
             fake.calls("search", json{{"query", "mill"}}).repliesWithFixture("answer-cites-p9.json");
             fake.during([&stop](const ModelRequest&, std::stop_token) { stop.request_stop(); });
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fake = std::make_shared<FakeEngine>(true);
        std::stop_source stop;
        c.script(*fake, stop);
        const std::optional<AnswerPhase> phase = question(tools()).run(FakeEngine::connection(fake), stop.get_token());
        EXPECT_EQ(phase.has_value(), c.shown);
        if (phase) {
            EXPECT_EQ(std::holds_alternative<AnswerPhase::Answered>(phase->value), std::string(c.name) == "answered");
        }
        ASSERT_EQ(fake->visits().size(), 1u);
        EXPECT_EQ(statusOf(fake->visits()[0].url), 404);
    }
}

TEST_F(ToolRoadTest, AnEditReadsTheDocumentAndProposesThroughTheSession) {
    const Document valley = saved("Valley", {para("b1", "The mill closed."), para("b2", "Bakers moved to town.")});
    engine->calls("read_blocks", json{{"from", "b1"}, {"count", 2}})
        .calls("propose_edit", json{{"block", "b1"}, {"action", "replace"}, {"markdown", "The mill closed in 1921."}})
        .calls("propose_edit", json{{"block", "b1"}, {"action", "delete"}, {"markdown", ""}})
        .repliesWithFixture("edit-summary.json");
    EditWriter writer(FakeEngine::connection(engine), "m", HTTPSession::shared());
    auto session = tools();

    const EditWriter::Written written = writer.edits("Add the year", {valley.blocks[0]}, valley, *session);
    const std::vector<FakeEngine::ToolVisit> visits = engine->visits();
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0].offered,
              (std::vector<std::string>{"read_blocks", "propose_edit", "search", "read", "list_documents"}));
    ASSERT_EQ(visits[0].results.size(), 3u);
    EXPECT_EQ(visits[0].results[0].text, "[b1]\nThe mill closed.\n\n[b2]\nBakers moved to town.");
    EXPECT_EQ(visits[0].results[1], (MCPHTTPClient::ToolResult{"Proposed: replace b1.", false}));
    EXPECT_EQ(visits[0].results[2], (MCPHTTPClient::ToolResult{"Not proposed: a second change to b1.", true}));

    ASSERT_EQ(written.proposals.size(), 1u);
    EXPECT_EQ(written.proposals[0].documentID, valley.id);
    EXPECT_EQ(written.proposals[0].edit.block, "b1");
    EXPECT_EQ(written.proposals[0].why, "Added the date of the closing.");
    EXPECT_EQ(written.why, "Added the date of the closing.");
    EXPECT_EQ(statusOf(visits[0].url), 404);

    // The edit road's call limit reaches the session the server runs.
    EXPECT_EQ(session->session().callLimit, EditWriter::toolCallLimit);
}

}  // namespace
}  // namespace nivlet::tool_road_test
