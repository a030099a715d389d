/*
 * These tests pin down how one line of JSON-RPC is handled: answered on the spot, handed on as a
 * tool call, or met with silence. Most of them feed a raw line to `AgentTools::local` and compare
 * the outcome as exact text, so key order, spacing and the spelling of ids all count. The envelope
 * reader is then held to the same answers as the full parse. The rest fix the published texts and
 * the tool list, whose order the index-based checks rely on.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "agent/AgentTools.h"
#include "agent/MCPMessage.h"
#include "platform/SHA256.h"

namespace nivlet::agent_tools_test {
namespace {

// What a line's classification says, in one comparable form.
std::string describe(const AgentTools::Local& local) {
    // A reply shows its full bytes, while a call shows only its id as the client spelled it. A
    // string id therefore keeps its quotes: `call "x"` against `call 9`. Whatever is neither of
    // the two counts as silence.
    if (const auto* reply = std::get_if<AgentTools::Reply>(&local)) return reply->bytes;
    if (const auto* call = std::get_if<AgentTools::Call>(&local)) return "call " + call->id.written();
    return "silent";
}

// The id is null even when the bad line held a readable one, as `{"id":1}` does. Replies are
// compared as bytes, so the members stand in the order the encoder writes them, by name.
const std::string parseError = R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})";

TEST(AgentToolsTest, LocalAnswersToLines) {
    // The brackets balance, so this is well-formed JSON 100,000 levels deep. The expected parse
    // error therefore comes from the depth and not from the syntax.
    const std::string deepId = std::string(100000, '[') + std::string(100000, ']');
    // Three rules run through the rows. A line that is not one JSON object with a string method
    // gets the parse error. A missing or null id makes the message a notification, silent even for
    // `tools/call`. Any other id gets an answer, including `false`, `0`, arrays and objects.
    // 18446744073709551615 is the largest unsigned 64-bit value, and the row with ...616 goes one
    // past it, where a numeric type would lose the digits. Method names match by exact case, so
    // `Tools/List` is unknown.
    const struct {
        std::string line;
        std::string expected;
    } cases[] = {
        {"{}", parseError},
        {R"("ping")", parseError},
        {"42", parseError},
        {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", parseError},
        {"   ", parseError},
        {"{not json", parseError},
        {R"({"id":1,"method":7})", parseError},
        {R"({"id":1})", parseError},
        {R"({"id":1,"method":"ping"} trailing)", parseError},
        {R"({"id":)" + deepId + R"(,"method":"ping"})", parseError},
        {R"({"method":"ping"})", "silent"},
        {R"({"id":null,"method":"ping"})", "silent"},
        {R"({"method":"tools/call","params":{"name":"x"}})", "silent"},
        {R"({"id":null,"method":"tools/call"})", "silent"},
        {R"({"id":"a/b","method":"ping"})", R"({"id":"a/b","jsonrpc":"2.0","result":{}})"},
        {R"({"id":{"k":[1]},"method":"ping"})", R"({"id":{"k":[1]},"jsonrpc":"2.0","result":{}})"},
        {R"({"id":[true],"method":"ping"})", R"({"id":[true],"jsonrpc":"2.0","result":{}})"},
        {R"({"id":false,"method":"ping"})", R"({"id":false,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":0,"method":"ping"})", R"({"id":0,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":1.5,"method":"ping"})", R"({"id":1.5,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":18446744073709551615,"method":"ping"})",
         R"({"id":18446744073709551615,"jsonrpc":"2.0","result":{}})"},
        // An id comes back as it was written, also where no double holds it.
        {R"({"id":-12345678901234567890123,"method":"ping"})",
         R"({"id":-12345678901234567890123,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":1.50,"method":"ping"})", R"({"id":1.50,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":-0,"method":"ping"})", R"({"id":-0,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":1E+3,"method":"nosuch"})",
         R"({"error":{"code":-32601,"message":"No method nosuch"},"id":1E+3,"jsonrpc":"2.0"})"},
        {R"({"id": {"k": [1.5e3]},"method":"ping"})", R"({"id":{"k": [1.5e3]},"jsonrpc":"2.0","result":{}})"},
        {R"({"id":18446744073709551616,"method":"tools/call"})", "call 18446744073709551616"},
        {R"({"id":3,"method":"resources/list"})",
         R"({"error":{"code":-32601,"message":"No method resources/list"},"id":3,"jsonrpc":"2.0"})"},
        {R"({"id":3,"method":""})", R"({"error":{"code":-32601,"message":"No method "},"id":3,"jsonrpc":"2.0"})"},
        {R"({"id":3,"method":"Tools/List"})",
         R"({"error":{"code":-32601,"message":"No method Tools/List"},"id":3,"jsonrpc":"2.0"})"},
        {R"({"id":9,"method":"tools/call"})", "call 9"},
        {R"({"id":"x","method":"tools/call","params":7})", R"(call "x")"},
    };
    // The printed line is cut to 60 bytes because the deeply nested row is over 200,000 bytes
    // long.
    for (const auto& c : cases) EXPECT_EQ(describe(AgentTools::local(c.line)), c.expected) << c.line.substr(0, 60);
}

TEST(AgentToolsTest, InitializeEchoesTheVersionAndNamesTheServer) {
    // A string version is echoed unchecked, even an empty one. A number, a missing `params` or a
    // `params` that is an array falls back to 2025-06-18 instead of failing the handshake.
    const struct {
        std::string params;
        json version;
    } cases[] = {
        {R"(,"params":{"protocolVersion":"2025-11-25"})", "2025-11-25"},
        {R"(,"params":{"protocolVersion":""})", ""},
        {R"(,"params":{"protocolVersion":20250618})", "2025-06-18"},
        {"", "2025-06-18"},
        {R"(,"params":[1])", "2025-06-18"},
    };
    for (const auto& c : cases) {
        // Each fragment brings its own leading comma and closes only `params`; the brace added
        // here closes the request. The empty fragment thus still gives valid JSON, just without
        // `params`.
        const auto local = AgentTools::local(R"({"jsonrpc":"2.0","id":0,"method":"initialize")" + c.params + "}");
        const json reply = json::parse(std::get<AgentTools::Reply>(local).bytes);
        EXPECT_EQ(reply["id"], 0);
        const json& result = reply["result"];
        EXPECT_EQ(result["protocolVersion"], c.version) << c.params;
        EXPECT_EQ(result["capabilities"], json::parse(R"({"tools":{}})"));
        // The outer parentheses are needed: the preprocessor does not group by braces, so the
        // commas inside would split the macro's arguments.
        EXPECT_EQ(result["serverInfo"], (json{{"name", AgentTools::serverName()}, {"version", "1"}}));
        EXPECT_EQ(result["instructions"], AgentTools::instructions());
        // Exactly four members, so a field added to the handshake has to be added here too.
        EXPECT_EQ(result.size(), 4u);
    }
#ifdef NIVLET_DEV_IDENTITY
    // The expected name follows the build, so this test must be compiled with the same setting of
    // the macro as the code it checks.
    EXPECT_EQ(AgentTools::serverName(), "nivlet-dev");
#else
    EXPECT_EQ(AgentTools::serverName(), "nivlet");
#endif
}

TEST(AgentToolsTest, ClientNameAndToolCallReading) {
    // The name is taken from `initialize` alone, whether or not the message has an id, and comes
    // back with its outer spaces. A name of the wrong type reads as no name.
    const struct {
        std::string line;
        std::optional<std::string> name;
    } names[] = {
        {R"({"id":0,"method":"initialize","params":{"clientInfo":{"name":" claude-code "}}})", " claude-code "},
        {R"({"method":"initialize","params":{"clientInfo":{"name":"codex"}}})", "codex"},
        {R"({"id":0,"method":"initialize","params":{"clientInfo":{"name":5}}})", std::nullopt},
        {R"({"id":0,"method":"initialize","params":{}})", std::nullopt},
        {R"({"id":0,"method":"ping","params":{"clientInfo":{"name":"x"}}})", std::nullopt},
        {"nonsense", std::nullopt},
    };
    for (const auto& c : names) EXPECT_EQ(AgentTools::clientName(c.line), c.name) << c.line;

    // An id written as null is accepted here, though `local` stays silent on such a message. Only
    // a missing id is refused, as the loop below shows.
    auto call = AgentTools::call(R"({"id":null,"method":"tools/call","params":{"name":"get_notes","arguments":{"document":"D"}}})");
    ASSERT_TRUE(call);
    EXPECT_TRUE(call->id.value().is_null());
    EXPECT_EQ(call->name, "get_notes");
    EXPECT_EQ(call->arguments, json::parse(R"({"document":"D"})"));
    // Arguments that are not an object become an empty object, so code using a call can rely on
    // getting an object.
    call = AgentTools::call(R"({"id":1,"method":"tools/call","params":{"name":"x","arguments":4}})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->arguments, json::object());
    // `local` looks no further than id and method, so it reports `{"id":1,"method":"tools/call"}`
    // as a call while `call` returns nothing for it. Whoever acts on the first result must still
    // handle an empty second one.
    for (const char* refused : {R"({"id":1,"method":"tools/call"})", R"({"method":"tools/call","params":{"name":"x"}})",
                                R"({"id":1,"method":"tools/call","params":{"name":3}})",
                                R"({"id":1,"method":"ping","params":{"name":"x"}})"}) {
        EXPECT_FALSE(AgentTools::call(refused)) << refused;
    }
}

// The bridge reads only a line's envelope; its answers and the names it learns are those
// of the whole request.
TEST(AgentToolsTest, TheEnvelopeAnswersAsTheWholeRequest) {
    // The tail is JSON escape text, not the characters themselves. A reader that skips the long
    // string must step over `\"` without taking it for the closing quote.
    const std::string page = std::string(70'000, 'p') + R"(\"\u00e9\n)";
    const std::string lines[] = {
        "{}", "42", "[]", "   ", "{not json", R"({"id":1,"method":7})", R"({"id":1,"method":"ping"} trailing)",
        R"({"id":)" + std::string(600, '[') + std::string(600, ']') + R"(,"method":"ping"})",
        R"({"method":"ping"})", R"({"id":null,"method":"ping"})", R"({"id":{"k":[1.5e3]},"method":"ping"})",
        R"({"id":1,"method":"ping","id":null})", R"({"id":1,"method":"ping","method":"tools/list"})",
        R"({"id":3,"method":"No\u0020such"})", R"({"i\u0064":"x","method":"tools/call","params":{"name":"y"}})",
        R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","clientInfo":{"name":"a"}}})",
        R"({"method":"initialize","params":{"clientInfo":{"name":"first"}},"params":{"clientInfo":{"name":"last"}}})",
        R"({"params":{"protocolVersion":"x","clientInfo":{"name":"before"}},"id":2,"method":"initialize"})",
        R"({"id":2,"method":"initialize","params":[1]})", R"({"id":2,"method":"tools/list","params":{"clientInfo":{"name":"n"}}})",
        R"({"id":9,"method":"tools/call","params":{"name":"publish_page","arguments":{"markdown":")" + page + R"("}}})",
        R"({"id":9,"method":"tools/call","params":{"name":"publish_page","arguments":{"markdown":")" + page + R"(}}})",
    };
    for (const std::string& line : lines) {
        const std::optional<json> envelope = MCPMessage::envelope(line);
        // The full parse serves as the reference: the envelope must exist for exactly those lines
        // that `object` accepts.
        EXPECT_EQ(envelope.has_value(), MCPMessage::object(line).has_value()) << line.substr(0, 60);
        EXPECT_EQ(describe(AgentTools::localFromMessage(envelope, line)), describe(AgentTools::local(line))) << line.substr(0, 60);
        EXPECT_EQ(AgentTools::clientNameFromMessage(envelope), AgentTools::clientName(line)) << line.substr(0, 60);
    }
}

TEST(AgentToolsTest, EnvelopesAreCompactWithSlashesUnescaped) {
    // The string id comes back as `r/1`, not `r\/1`. Both forms are valid JSON, but the comparison
    // is by bytes.
    EXPECT_EQ(MCPMessage::toolResult("see a/b", false, json("r/1")),
              R"({"id":"r/1","jsonrpc":"2.0","result":{"content":[{"text":"see a/b","type":"text"}],"isError":false}})");
    EXPECT_EQ(MCPMessage::failure(-32601, "No method x", json(1)),
              R"({"error":{"code":-32601,"message":"No method x"},"id":1,"jsonrpc":"2.0"})");
    // The byte 0xff never occurs in UTF-8, so this value cannot be written as JSON. `encode` then
    // gives an empty object and no exception reaches the caller.
    EXPECT_EQ(MCPMessage::encode(json{{"bad", std::string("\xff")}}), "{}");
    EXPECT_EQ(MCPMessage::object("[1]"), std::nullopt);
    EXPECT_EQ(MCPMessage::object(R"({"a":1})"), json::parse(R"({"a":1})"));
}

// The whole tools/list reply, byte for byte, as agents receive it: names, descriptions,
// schemas and the alwaysLoad flags. A change to any of them shows here as a change of file.
TEST(AgentToolsTest, ToolsListReplyMatchesTheGoldenFile) {
    // Binary mode keeps the file's bytes as they are, with no translation of line ends.
    std::ifstream in(std::string(NIVLET_FIXTURES) + "/mcp/tools-list-reply.json", std::ios::binary);
    ASSERT_TRUE(in) << "golden file missing";
    std::stringstream golden;
    golden << in.rdbuf();
    std::string expected = golden.str();
    // Just one final newline is dropped, since the reply has none. A second one would remain and
    // fail the comparison. The request uses id 1 because the golden reply contains it.
    if (!expected.empty() && expected.back() == '\n') expected.pop_back();
    EXPECT_EQ(describe(AgentTools::local(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})")), expected);
}

TEST(AgentToolsTest, InstructionsAreTheSevenParagraphs) {
    const std::string& text = AgentTools::instructions();
    // The length counts bytes, not characters. Any rewording changes the digest below, and usually
    // this number too, so both are updated together.
    EXPECT_EQ(text.size(), 3015u);
    EXPECT_EQ(hexPairs(SHA256::of(text)), "90116d7774ea59da139f8ad4a3409ecb552aadff2ca38c7a0e3043088f3a0786");
    std::size_t breaks = 0;
    // The search resumes two bytes on, so a run of three newlines counts as one break. Seven
    // paragraphs have six breaks between them.
    for (std::size_t at = text.find("\n\n"); at != std::string::npos; at = text.find("\n\n", at + 2)) ++breaks;
    EXPECT_EQ(breaks, 6u);
    EXPECT_NE(text.back(), '\n');
}

TEST(AgentToolsTest, ToolListIsNineToolsInOrderWithTheirSchemas) {
    const json& tools = AgentTools::tools();
    // The position links this list to `required` below and to the later lookups: index 2 is
    // `create_folder` and index 8 is `edit_document`. Moving a tool means changing all of them.
    const std::vector<std::string> names{"publish_page", "list_projects", "create_folder", "create_project", "move_document",
                                         "rename_folder", "get_notes", "get_document", "edit_document"};
    const std::vector<std::vector<std::string>> required{
        {}, {}, {"project", "name"}, {"name"}, {"document", "project"}, {"project", "folder", "name"},
        {"document"}, {"document"}, {"document", "edits"}};
    // This must stop the test on a mismatch, because the loop indexes both nine-entry lists by the
    // tool's position and a tenth tool would read past their ends.
    ASSERT_EQ(tools.size(), 9u);
    int integers = 0, arrays = 0;
    for (std::size_t i = 0; i < tools.size(); ++i) {
        const json& tool = tools[i];
        EXPECT_EQ(tool["name"], names[i]);
        EXPECT_EQ(tool.contains("_meta"), i < 2) << names[i];
        // Indexing a const `json` object with a missing key is undefined, so `_meta` is read only
        // for the two tools expected to have it.
        if (i < 2) {
            EXPECT_EQ(tool["_meta"], json::parse(R"({"anthropic/alwaysLoad":true})"));
        }
        const json& schema = tool["inputSchema"];
        EXPECT_EQ(schema.size(), 4u);
        EXPECT_EQ(schema["type"], "object");
        EXPECT_EQ(schema["additionalProperties"], false);
        // An empty vector becomes `[]`, so a tool without mandatory arguments must still state an
        // empty `required` list.
        EXPECT_EQ(schema["required"], json(required[i])) << names[i];
        for (const auto& [name, property] : schema["properties"].items()) {
            EXPECT_TRUE(property["description"].is_string()) << name;
            // Counting inside the loop covers all nine schemas at once: the totals below allow a
            // single integer property, `from`, and a single array, capped at 40 items.
            if (property["type"] == "integer") {
                ++integers;
                EXPECT_EQ(name, "from");
            }
            if (property["type"] == "array") {
                ++arrays;
                EXPECT_EQ(property["maxItems"], 40);
            }
        }
    }
    EXPECT_EQ(integers, 1);
    EXPECT_EQ(arrays, 1);
    EXPECT_EQ(tools[0]["inputSchema"]["properties"]["folder"]["description"],
              "A folder path inside the project, such as \"Architecture / Storage\", at most 3 levels, made when "
              "missing. Left out, an Untitled folder when no project is given.");
    EXPECT_EQ(tools[2]["inputSchema"]["properties"]["parent"]["description"],
              "A folder path the new folder goes in, such as \"Architecture\". Folders nest at most 3 levels.");
    const json& items = tools[8]["inputSchema"]["properties"]["edits"]["items"];
    // Two plain strings in braces make a JSON array here. An object would need each element to be
    // a pair. The order of the names is compared too.
    EXPECT_EQ(items["required"], json({"block", "action"}));
    EXPECT_EQ(items["properties"]["action"]["enum"], json({"replace", "insert_after", "delete"}));
    EXPECT_EQ(items["additionalProperties"], false);
}

TEST(AgentToolsTest, ToolListIsBuiltOnceEvenFromManyThreads) {
    std::vector<const json*> seen(8);
    std::vector<std::thread> threads;
    // The index is captured by value, since the loop goes on changing `i` while the threads run.
    // Each thread writes its own slot of a vector sized beforehand, so no lock is needed, and the
    // slots are read only after the joins.
    for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = &AgentTools::tools(); });
    for (auto& thread : threads) thread.join();
    // Addresses are compared, not contents: an equal copy built by another thread would fail.
    for (const json* list : seen) EXPECT_EQ(list, &AgentTools::tools());
    const auto first = std::get<AgentTools::Reply>(AgentTools::local(R"({"id":1,"method":"tools/list"})")).bytes;
    EXPECT_EQ(first, std::get<AgentTools::Reply>(AgentTools::local(R"({"id":1,"method":"tools/list"})")).bytes);
    EXPECT_EQ(json::parse(first)["result"].size(), 1u);  // no paging member
}

}  // namespace
}  // namespace nivlet::agent_tools_test
