#include "backends/ClaudeStream.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backends/ModelError.h"

namespace nivlet::claude_stream_test {
namespace {

using E = ModelEvent;

TEST(ClaudeStreamTest, EventsOfEachKindOfLine) {
    const std::vector<std::pair<std::string, std::vector<E>>> table = {
        {R"({"type":"system","subtype":"init","mcp_servers":[{"name":"library","status":"connected"},
            {"name":"b","status":"failed"},{"name":"c","status":"connected"}]})",
         {E{E::Started{2}}}},
        {R"({"type":"system","subtype":"init"})", {E{E::Started{}}}},
        {R"({"type":"system","subtype":"init","mcp_servers":[{"status":"connected"}, 3]})", {E{E::Started{}}}},
        {R"({"type":"system","subtype":"hook_response"})", {}},
        {R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"Hel"}}})",
         {E{E::Text{"Hel"}}}},
        {R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":""}}})",
         {E{E::Text{""}}}},
        {R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"input_json_delta","partial_json":"{"}}})",
         {}},
        {R"({"type":"stream_event","event":{"type":"content_block_start","content_block":{"type":"tool_use"}}})",
         {E{E::ToolStarted{}}}},
        {R"({"type":"stream_event","event":{"type":"content_block_start","content_block":{"type":"thinking"}}})",
         {E{E::Thinking{}}}},
        {R"({"type":"stream_event","event":{"type":"content_block_start","content_block":{"type":"redacted_thinking"}}})",
         {E{E::Thinking{}}}},
        {R"({"type":"stream_event","event":{"type":"content_block_start","content_block":{"type":"text"}}})", {}},
        {R"({"type":"stream_event","event":{"type":"message_stop"}})", {}},
        {R"({"type":"assistant","message":{"content":[{"type":"text","text":"hi"},
            {"type":"tool_use","name":"mcp__library__read","input":{"file_path":"notes/a.md","pattern":"x"}},
            {"type":"tool_use","name":"mcp__library__search","input":{"path":"","command":"ls"}},
            {"type":"tool_use","name":"mcp__library__list","input":{"path":3}},
            {"type":"tool_use","input":{"path":"no name"}}]}})",
         {E{E::Tool{"mcp__library__read", "notes/a.md"}}, E{E::Tool{"mcp__library__search", "ls"}},
          E{E::Tool{"mcp__library__list", std::nullopt}}}},
        {R"({"type":"assistant","message":{"content":"text"}})", {}},
        {R"({"type":"user","message":{"content":[{"type":"tool_result","content":"..."}]}})", {E{E::Thinking{}}}},
        {R"({"type":"user","message":{"content":[{"type":"text","text":"..."}]}})", {}},
        {R"({"type":"result","is_error":false,"result":"{}","stop_reason":"end_turn"})",
         {E{E::Result{std::nullopt, std::nullopt, "end_turn"}}}},
        {R"({"type":"result","is_error":true})", {E{E::Result{"", std::nullopt, std::nullopt}}}},
        {R"({"type":"result","is_error":true,"api_error_status":529,"result":"Overloaded"})",
         {E{E::Result{"Overloaded", 529, std::nullopt}}}},
        {R"({"type":"result","is_error":true,"api_error_status":null,"result":"Not logged in · Please run /login"})",
         {E{E::Result{"Not logged in · Please run /login", std::nullopt, std::nullopt}}}},
        {R"({"type":"result","is_error":"yes","api_error_status":529.0})", {E{E::Result{}}}},
        {"not json", {}},
        {"", {}},
        {"[1,2]", {}},
        {R"({"type":7})", {}},
        {R"({"type":"rate_limit_event"})", {}},
    };
    for (const auto& [line, events] : table) EXPECT_EQ(ClaudeStream::events(line), events) << line;
}

std::string failureText(std::exception_ptr failure) {
    if (!failure) return "none";
    try {
        std::rethrow_exception(failure);
    } catch (const ModelError& error) {
        return error.printed();
    }
}

TEST(ClaudeStreamTest, FailureOfAResult) {
    struct Row {
        std::optional<std::string> error;
        std::optional<std::int64_t> status;
        std::optional<std::string> stopReason;
        std::string failure;
    };
    const std::vector<Row> table = {
        {"Overloaded", 529, std::nullopt, R"(http(status: 529, body: "Overloaded"))"},
        {"Please run /login", 401, std::nullopt, R"(http(status: 401, body: "Please run /login"))"},
        {"Not Logged In", std::nullopt, std::nullopt, R"(notSignedIn(name: "Claude Code"))"},
        {"Invalid API key · Please run /login", std::nullopt, "refusal", R"(notSignedIn(name: "Claude Code"))"},
        {"", std::nullopt, std::nullopt, R"(cli(message: "Claude Code: "))"},
        {"tool crashed", std::nullopt, std::nullopt, R"(cli(message: "Claude Code: tool crashed"))"},
        {std::nullopt, 500, "refusal", "refused"},
        {std::nullopt, std::nullopt, "max_tokens", "truncated"},
        {std::nullopt, std::nullopt, "end_turn", "none"},
        {std::nullopt, std::nullopt, std::nullopt, "none"},
    };
    for (const Row& row : table)
        EXPECT_EQ(failureText(ClaudeStream::failure(row.error, row.status, row.stopReason)), row.failure);
}

}  // namespace
}  // namespace nivlet::claude_stream_test
