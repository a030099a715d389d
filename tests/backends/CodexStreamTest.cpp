#include "backends/CodexStream.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace nivlet::codex_stream_test {
namespace {

using L = CodexStream::Line;
using E = ModelEvent;

TEST(CodexStreamTest, LinesOfEachKind) {
    const std::vector<std::pair<std::string, std::optional<L>>> table = {
        {R"({"type":"thread.started","thread_id":"t1"})", L{L::Started{}}},
        {R"({"type":"item.started","item":{"type":"reasoning"}})", L{L::Thinking{}}},
        {R"({"type":"item.started","item":{"type":"mcp_tool_call","tool":"read","arguments":{"name":"","id":"b3"}}})",
         L{L::Tool{"read", "b3"}}},
        {R"({"type":"item.started","item":{"type":"mcp_tool_call","tool":"list","arguments":"x"}})",
         L{L::Tool{"list", std::nullopt}}},
        {R"({"type":"item.started","item":{"type":"mcp_tool_call","arguments":{}}})", std::nullopt},
        {R"({"type":"item.started","item":{"type":"command_execution","command":"ls -la"}})",
         L{L::Tool{"command", "ls -la"}}},
        {R"({"type":"item.started","item":{"type":"command_execution"}})", L{L::Tool{"command", std::nullopt}}},
        {R"({"type":"item.started","item":{"type":"web_search","query":"pages"}})", L{L::Tool{"web_search", "pages"}}},
        {R"({"type":"item.started","item":{"type":"todo_list"}})", std::nullopt},
        {R"({"type":"item.completed","item":{"type":"agent_message","text":"{\"a\":1}"}})", L{L::Message{R"({"a":1})"}}},
        {R"({"type":"item.completed","item":{"type":"agent_message"}})", std::nullopt},
        {R"({"type":"item.completed","item":{"type":"mcp_tool_call"}})", L{L::Thinking{}}},
        {R"({"type":"item.completed","item":{"type":"command_execution"}})", L{L::Thinking{}}},
        {R"({"type":"item.completed","item":{"type":"web_search"}})", L{L::Thinking{}}},
        {R"({"type":"item.completed","item":{"type":"reasoning"}})", std::nullopt},
        {R"({"type":"item.completed"})", std::nullopt},
        {R"({"type":"item.completed","item":{"type":1}})", std::nullopt},
        {R"({"type":"turn.failed","error":{"message":"quota"}})", L{L::Failed{"quota"}}},
        {R"({"type":"turn.failed","error":"quota"})", L{L::Failed{"The turn failed"}}},
        {R"({"type":"error","message":"stream lost"})", L{L::Failed{"stream lost"}}},
        {R"({"type":"error"})", L{L::Failed{"Failed"}}},
        {R"({"type":"turn.completed","usage":{}})", L{L::Completed{}}},
        {R"({"type":"turn.started"})", std::nullopt},
        {"Reading prompt from stdin...", std::nullopt},
        {"[]", std::nullopt},
    };
    for (const auto& [text, line] : table) EXPECT_EQ(CodexStream::line(text), line) << text;
}

TEST(CodexStreamTest, EventsSetASecondMessageOffUnlessAToolCameBetween) {
    CodexStream::Events events;
    const std::vector<std::pair<L, std::vector<E>>> run = {
        {L{L::Started{}}, {E{E::Started{}}}},
        {L{L::Message{"one"}}, {E{E::Text{"one"}}}},
        {L{L::Message{"two"}}, {E{E::Text{"\n\ntwo"}}}},
        {L{L::Thinking{}}, {E{E::Thinking{}}}},
        {L{L::Message{"three"}}, {E{E::Text{"\n\nthree"}}}},
        {L{L::Tool{"read", "a.md"}}, {E{E::ToolStarted{}}, E{E::Tool{"read", "a.md"}}}},
        {L{L::Message{"four"}}, {E{E::Text{"four"}}}},
        {L{L::Failed{"quota"}}, {E{E::Result{"quota", std::nullopt, std::nullopt}}}},
        {L{L::Completed{}}, {E{E::Result{}}}},
    };
    for (const auto& [line, expected] : run) EXPECT_EQ(events.events(line), expected);
}

}  // namespace
}  // namespace nivlet::codex_stream_test
