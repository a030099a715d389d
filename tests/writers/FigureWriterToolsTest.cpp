// The figure writer with a real library tool session on the shared tool server, reached over HTTP
// by the fake engine acting as the model's MCP client.
#include <gtest/gtest.h>

#include "writers/FigureWriter.h"
#include "toolservers/LibraryToolSession.h"
#include "toolservers/LibraryWriterTools.h"
#include "library/LibraryEntry.h"
#include "library/LibraryStore.h"
#include "support/FakeEngine.h"
#include "support/MCPHTTPClient.h"
#include "support/PassageDocuments.h"
#include "support/TempFolder.h"

namespace nivlet::figure_writer_tools_test {
namespace {

using test::FakeEngine;
using test::MCPHTTPClient;

constexpr Date now = 819028800;  // 2026-12-15 12:00 UTC

long statusOf(const std::string& url) {
    return MCPHTTPClient(url).post(json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}}).status;
}

TEST(FigureWriterToolsTest, BothAttemptsReachTheLibraryAndTheSessionEndsWithTheCall) {
    test::TempFolder folder;
    LibraryStore store{folder.path() / "library.sqlite", [] { return now; }};
    store.save(LibraryEntry(test::documentOf("Mill records", {test::para("b1", "The mill closed in winter.")}), 0,
                            std::nullopt, std::nullopt));
    const std::string good =
        json{{"figures",
              {{{"title", "Mill"}, {"note", ""}, {"caption", "It closed."},
                {"source", R"(<svg viewBox="0 0 4 4"><rect width="2" height="2"/></svg>)"}, {"sentences", {"s1"}}}}}}
            .dump();
    const std::vector<FigureWriter::Line> selection{{"s1", "The mill closed in winter."}};

    const struct {
        const char* name;
        bool secondFails;
    } cases[] = {{"cut short, then drawn", false}, {"cut short twice", true}};
    for (const auto& c : cases) {
        auto engine = std::make_shared<FakeEngine>(true);
        engine->calls("list_documents").fails(ModelError::truncated()).calls("list_documents");
        if (c.secondFails) {
            engine->fails(ModelError::truncated());
        } else {
            engine->replies(good);
        }
        auto tools = std::make_shared<LibraryWriterTools>(std::make_shared<LibraryToolSession>(
            store, LibraryToolSession::Scope::library(), false, std::vector<FolderSource>{}, [] { return now; },
            Calendar("en_US", "UTC")));
        // One call for each attempt: the first attempt spends the whole budget.
        tools->setCallLimit(1);
        FigureWriter writer(FakeEngine::connection(engine), "m", nullptr);
        writer.tools = tools;

        const auto run = [&] { return writer.figures("mill", selection, selection, "Mill", std::nullopt); };
        if (c.secondFails) {
            EXPECT_THROW(run(), ModelError) << c.name;
        } else {
            EXPECT_EQ(run().figures.size(), 1u) << c.name;
        }

        const std::vector<FakeEngine::ToolVisit> visits = engine->visits();
        ASSERT_EQ(visits.size(), 2u) << c.name;
        EXPECT_EQ(visits[1].url, visits[0].url) << c.name << ": one registration for both attempts";
        for (const FakeEngine::ToolVisit& visit : visits) {
            ASSERT_EQ(visit.results.size(), 1u) << c.name;
            EXPECT_FALSE(visit.results[0].isError) << c.name << ": " << visit.results[0].text;
            EXPECT_NE(visit.results[0].text.find("Mill records"), std::string::npos) << c.name;
        }
        EXPECT_EQ(statusOf(visits[0].url), 404) << c.name << ": unregistered";
    }
}

}  // namespace
}  // namespace nivlet::figure_writer_tools_test
