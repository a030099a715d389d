/*
 * These tests cover what passes between the two ends of the agent socket: a call made of a working
 * folder, a client name and a request, written as one JSON line and read back. Two writers and two
 * readers exist, and the tests hold each pair to the same meaning while allowing the request's
 * bytes to differ. The remaining tests fix how the socket's path is derived from a folder, which
 * depends on the standard form and the hash, and how a client's name is shown.
 */
#include <gtest/gtest.h>

#include "agent/AgentCall.h"
#include "agent/AgentWire.h"
#include "agent/MCPMessage.h"
#include "platform/Json.h"

namespace nivlet::agent_wire_test {
namespace {

TEST(AgentWireTest, CallLineCarriesTheRequestAsAnObject) {
    const AgentCall call{"/work/a", std::nullopt, R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"x"}})"};
    const json line = json::parse(call.line());
    // Two members only: an absent client is left out of the line, not written as null.
    EXPECT_EQ(line.size(), 2u);
    EXPECT_EQ(line["cwd"], "/work/a");
    EXPECT_EQ(line["message"]["id"], 7);
    // One line holds one call, so a raw newline would cut it in two.
    EXPECT_EQ(call.line().find('\n'), std::string::npos);

    const std::optional<AgentCall> back = AgentCall::fromLine(call.line());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->cwd, call.cwd);
    EXPECT_EQ(back->client, std::nullopt);
    EXPECT_EQ(json::parse(back->message), json::parse(call.message));

    // A message that is not a JSON object is sent as `{}`, so the line stays readable. The `\n` in
    // the fourth row is an escape and must remain one. 1.0 must not shrink to 1.
    const struct {
        std::string message;
        std::string sent;
    } messages[] = {
        {"not json", "{}"},
        {"[1,2]", "{}"},
        {R"("text")", "{}"},
        {R"({"text":"a\nb /"})", R"({"text":"a\nb /"})"},
        {R"({"id":1.0})", R"({"id":1.0})"},
    };
    for (const auto& c : messages) {
        const std::string line = AgentCall{std::nullopt, "codex", c.message}.line();
        EXPECT_EQ(json::parse(line)["message"].dump(), c.sent) << c.message;
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
}

// The bridge puts a request it has already parsed into the line as it is: the app must read
// the same call from it as from the encoded line, whichever of cwd and client it carries.
TEST(AgentWireTest, ALineWithTheRequestAsItIsReadsAsTheSameCall) {
    const std::string request = R"({ "jsonrpc":"2.0","id":"a/1","method":"tools/call","params":{"name":"x","arguments":{"markdown":"\"q\" \u00e9\r"}}})";
    const std::optional<std::string> absent;
    // The fourth call has bytes that are not valid UTF-8: 0xff, and 0xc3 without the byte that
    // should follow it. Both writers must deal with them alike.
    const AgentCall calls[] = {
        {absent, absent, request},
        {"/work/a \"b\"", absent, request},
        {absent, "claude-code", request},
        {"/work/\xff", "c\xc3", request},
        {"/w", "c", "{}"},
    };
    for (const AgentCall& call : calls) {
        const std::string line = call.lineWithObjectMessage();
        EXPECT_EQ(json::parse(line), json::parse(call.line())) << line;
        // `fromLine` writes the request anew in compact form, so the spaces that only one of the
        // lines keeps make no difference here.
        EXPECT_EQ(AgentCall::fromLine(line), AgentCall::fromLine(call.line())) << line;
    }
}

TEST(AgentWireTest, ReadingLines) {
    // Only `message` is required, and it must be an object. A `cwd` of the wrong type is dropped
    // and the call survives.
    const struct {
        std::string line;
        std::optional<AgentCall> expected;
    } cases[] = {
        {R"({"message":{"id":1},"cwd":"/a","client":"c"})", AgentCall{"/a", "c", R"({"id":1})"}},
        {R"({"message":{"id":1},"cwd":5})", AgentCall{std::nullopt, std::nullopt, R"({"id":1})"}},
        {R"({"message":{  "b" : 1 }})", AgentCall{std::nullopt, std::nullopt, R"({"b":1})"}},
        {R"({"message":"text"})", std::nullopt},
        {R"({"message":[1]})", std::nullopt},
        {R"({"cwd":"/a"})", std::nullopt},
        {"[]", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(AgentCall::fromLine(c.line), c.expected) << c.line;
}

// The socket reads a line once: the request keeps the bytes it was sent as, parsed beside
// them, and the call is otherwise the one `fromLine` reads.
TEST(AgentWireTest, AReceivedCallCarriesItsRequestParsed) {
    const std::string request = R"({ "id":"a/1","method":"tools/call","params":{"name":"x","arguments":{"markdown":"\"q\" \u00e9"}}})";
    // With `message` repeated, the last one counts: the third line gives the request, and the
    // fourth ends on a string and gives no call.
    const std::string lines[] = {
        AgentCall{"/work/a", "codex", request}.lineWithObjectMessage(),
        R"({"cwd":"/b","message":)" + request + R"(,"client":7})",
        R"({"message":{"id":1},"message":)" + request + "}",
        R"({"message":)" + request + R"(,"message":"later"})",
        R"({"message":)" + request + "} x",
        R"({"message":[)" + request + "]}",
    };
    for (const std::string& line : lines) {
        const std::optional<AgentCall> received = AgentCall::received(line);
        const std::optional<AgentCall> read = AgentCall::fromLine(line);
        // Stops the test on a mismatch, since `read` is dereferenced below whenever `received`
        // holds a call.
        ASSERT_EQ(received.has_value(), read.has_value()) << line;
        if (!received) continue;
        // Byte for byte, including the space after the first brace, which `fromLine` would drop.
        EXPECT_EQ(received->message, request);
        EXPECT_EQ(received->request, json::parse(request));
        // Encoding the parsed request again gives the compact form that `fromLine` returns, so the
        // two calls can be compared whole.
        const AgentCall reEncoded{received->cwd, received->client, MCPMessage::encode(*received->request)};
        EXPECT_EQ(reEncoded, *read) << line;
    }
}

TEST(AgentWireTest, SocketPathFallsBackPastOneHundredBytes) {
    // `/agent.sock` is 11 bytes, so the folder is a slash and 88 letters, 89 bytes, and the path
    // comes to exactly 100, the longest still used directly.
    const std::string hundred = "/" + std::string(100 - 1 - std::string("/agent.sock").size(), 'x');
    const std::string fallback = AgentWire::fallbackFolder() + "/nivlet-";
    EXPECT_EQ(AgentWire::socketPath(hundred), hundred + "/agent.sock");
    EXPECT_EQ(AgentWire::socketPath(hundred).size(), 100u);
    const std::string longer = hundred + "y";
    // A 64-bit hash takes at most 16 hex digits, plus the terminator. The format does not pad, so
    // a hash with leading zeros gives a shorter name.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(AgentWire::fnv1a(longer)));
    EXPECT_EQ(AgentWire::socketPath(longer), fallback + hex + ".sock");
    // Bytes count, not characters: "é" is two bytes.
    const std::string stem = "/" + std::string(87, 'x');
    // The stem is 88 bytes. With `e` the path is 88 + 1 + 11 = 100 and fits; with the two bytes of
    // `é` it is 101 and falls back.
    EXPECT_EQ(AgentWire::socketPath(stem + "e"), stem + "e/agent.sock");
    EXPECT_EQ(AgentWire::socketPath(stem + "\xc3\xa9").rfind(fallback, 0), 0u);
    // The hash is over the standardized folder, not the socket path.
    EXPECT_EQ(AgentWire::socketPath(longer + "/./sub/.."), AgentWire::socketPath(longer + "/"));
    EXPECT_EQ(AgentWire::socketPath(longer + "/"), AgentWire::socketPath(longer));
}

TEST(AgentWireTest, HashAndStandardForm) {
    // These are the standard 64-bit FNV-1a results. The hash names the fallback socket, so both
    // ends must compute the same value to meet.
    EXPECT_EQ(AgentWire::fnv1a("abc"), 0xe71fa2190541574bull);
    EXPECT_EQ(AgentWire::fnv1a(""), 14695981039346656037ull);
    // At the root `..` has nowhere to go and disappears. In the relative `a/../..` the first one
    // cancels `a` and the second has nothing left to cancel, so it stays.
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/a/b/", "/a/b"}, {"/a//b/./c/..", "/a/b"}, {"/..", "/"}, {"/", "/"}, {"a/../..", ".."},
    };
    for (const auto& c : cases) EXPECT_EQ(AgentWire::standardized(c.path), c.expected) << c.path;
}

TEST(AgentWireTest, DisplayNames) {
    // Known names match anywhere in the text and in any case, with Claude tried before Codex, as
    // `codex for claude` shows. An unknown name is kept but trimmed. A missing name, or one of
    // nothing but white space, including the line separator U+2028, becomes `An agent`.
    const struct {
        std::optional<std::string> name;
        const char* expected;
    } cases[] = {
        {" Claude-Code \n", "Claude Code"}, {"OpenAI Codex CLI", "Codex"}, {"cursor-vscode", "Cursor"},
        {"  Zed  ", "Zed"},                 {"", "An agent"},              {" \t\u2028", "An agent"},
        {std::nullopt, "An agent"},         {"codex for claude", "Claude Code"}, {"CLAUDE", "Claude Code"},
    };
    for (const auto& c : cases) EXPECT_EQ(AgentWire::displayName(c.name), c.expected) << c.name.value_or("(none)");
}

}  // namespace
}  // namespace nivlet::agent_wire_test
