#include "toolservers/LibraryToolProtocol.h"

#include <gtest/gtest.h>

#include <thread>

#include "toolservers/LibraryToolSession.h"
#include "library/LibraryStore.h"
#include "support/TempFolder.h"

namespace nivlet::library_tool_protocol_test {
namespace {

struct RecordingTools : LibraryToolProtocol::Served {
    std::vector<std::pair<std::string, json>> calls;
    std::vector<LibraryToolProtocol::Tool> tools() override {
        return {{"search", "Finds.", json{{"type", "object"}}}};
    }
    LibraryToolProtocol::Outcome call(const std::string& name, const json& arguments) override {
        calls.emplace_back(name, arguments);
        return {"ran " + name, name.empty()};
    }
};

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(LibraryToolProtocolTest, AnswersEachMessageAsTheProtocolSays) {
    const std::string parseError = R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})";
    const std::string invalid = R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})";
    const auto initialized = [](const std::string& version) {
        return R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":")" + version +
               R"(","serverInfo":{"name":"library","version":"1"}}})";
    };
    struct Case {
        std::string body;
        std::optional<std::string> reply;
    };
    const std::vector<Case> cases = {
        {"not json", parseError},
        {"", parseError},
        {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", parseError},
        {R"({"id":1})", parseError},
        {R"({"id":1,"method":7})", parseError},
        {R"({"id":null,"method":"ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":"a","method":"ping"})", R"({"id":"a","jsonrpc":"2.0","result":{}})"},
        {R"({"id":2.5,"method":"ping"})", R"({"id":2.5,"jsonrpc":"2.0","result":{}})"},
        {R"({"method":"ping"})", std::nullopt},
        {R"({"method":"notifications/initialized","params":{}})", std::nullopt},
        {R"({"id":{"a":1},"method":"ping"})", invalid},
        {R"({"id":[1],"method":"ping"})", invalid},
        {R"({"id":true,"method":"ping"})", invalid},
        {R"({"id":)" + nested(60) + R"(,"method":"ping"})", invalid},
        {R"({"id":)" + nested(100'000) + R"(,"method":"ping"})", parseError},
        {R"({"id":1,"method":"ping","params":)" + nested(200) + "}", parseError},
        {R"({"id":1,"method":"initialize"})", initialized("2025-06-18")},
        {R"({"id":1,"method":"initialize","params":{"protocolVersion":20250618}})", initialized("2025-06-18")},
        {R"({"id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})", initialized("2025-11-25")},
        {R"({"id":1,"method":"initialize","params":{"protocolVersion":"1999-01-01"}})", initialized("2025-06-18")},
        {R"({"id":1,"method":"initialize","params":{"protocolVersion":""}})", initialized("2025-06-18")},
        {R"({"id":1,"method":"initialize","params":[1]})", initialized("2025-06-18")},
        {R"({"id":3,"method":"tools/list"})",
         R"({"id":3,"jsonrpc":"2.0","result":{"tools":[{"description":"Finds.","inputSchema":{"type":"object"},"name":"search"}]}})"},
        {R"({"id":4,"method":"resources/list"})",
         R"({"error":{"code":-32601,"message":"Method not found: resources/list"},"id":4,"jsonrpc":"2.0"})"},
        {R"({"id":5,"method":"tools/call","params":{"name":"search","arguments":[1]}})",
         R"({"id":5,"jsonrpc":"2.0","result":{"content":[{"text":"ran search","type":"text"}],"isError":false}})"},
        {R"({"id":6,"method":"tools/call","params":{"arguments":{"query":"tides"}}})",
         R"({"id":6,"jsonrpc":"2.0","result":{"content":[{"text":"ran ","type":"text"}],"isError":true}})"},
    };
    RecordingTools tools;
    for (const Case& c : cases) EXPECT_EQ(LibraryToolProtocol::handle(c.body, tools), c.reply) << c.body.substr(0, 80);
    // Calls ran with what the messages gave: arguments that are not an object are none; no
    // notification ran anything.
    ASSERT_EQ(tools.calls.size(), 2u);
    EXPECT_EQ(tools.calls[0], std::make_pair(std::string("search"), json::object()));
    EXPECT_EQ(tools.calls[1], std::make_pair(std::string(), json{{"query", "tides"}}));
}

struct LibraryToolSessionCallsTest : ::testing::Test {
    test::TempFolder folder;
    LibraryStore store{folder.path() / "library.sqlite"};
};

TEST_F(LibraryToolSessionCallsTest, TheCallLimitHoldsExactlyWhenCallsRace) {
    LibraryToolSession session(store, LibraryToolSession::Scope::library(), false, {});
    for (int i = 1; i <= 11; ++i) session.call("nothing", json::object());
    EXPECT_EQ(session.call("nothing", json::object()), (LibraryToolSession::Outcome{"No tool named nothing.", true}));
    const LibraryToolSession::Outcome limit{"No more tool calls for this answer. Answer from what you have.", true};
    EXPECT_EQ(session.call("search", json{{"query", "tides"}}), limit);

    LibraryToolSession raced(store, LibraryToolSession::Scope::library(), false, {});
    std::atomic<int> refused = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i)
                if (raced.call("nothing", json::object()) == limit) ++refused;
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(refused, 40 - 12);
    EXPECT_EQ(raced.searches(), 40);
}

TEST_F(LibraryToolSessionCallsTest, ListsItsToolsByWhatTheSessionHolds) {
    const auto names = [](LibraryToolSession& session) {
        std::vector<std::string> out;
        for (const auto& tool : session.tools()) out.push_back(tool.name);
        return out;
    };
    LibraryToolSession plain(store, LibraryToolSession::Scope::library(), false, {});
    EXPECT_EQ(names(plain), (std::vector<std::string>{"search", "read", "list_documents"}));
    EXPECT_EQ(plain.tools()[0].schema["properties"]["where"], (json{{"type", "string"}, {"enum", {"library"}}}));

    LibraryToolSession linked(store, LibraryToolSession::Scope::document(UUID::random()), false,
                              {FolderSource{folder.path().string(), 0}});
    linked.edit(Document(UUID::random(), "Draft", Source(Source::Kind::paste), 0, {}), "shorter");
    EXPECT_EQ(names(linked), (std::vector<std::string>{"search_files", "read_file", "list_files", "read_blocks",
                                                       "propose_edit", "search", "read", "list_documents"}));
    const auto tools = linked.tools();
    EXPECT_EQ(tools[0].description, "Searches the files of the folders linked to this project (" +
                                        folder.path().filename().string() +
                                        "): code, notes and docs on the reader's computer. Returns lines with ids to cite. "
                                        "Read-only.");
    EXPECT_EQ(tools[5].schema["properties"]["where"]["enum"], (json{"document", "library"}));
    for (const auto& tool : tools) EXPECT_EQ(tool.schema["additionalProperties"], false) << tool.name;
}

}  // namespace
}  // namespace nivlet::library_tool_protocol_test
