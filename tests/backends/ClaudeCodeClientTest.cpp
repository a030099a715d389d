#include "backends/ClaudeCodeClient.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "backends/FakeTool.h"
#include "platform/HTTPSession.h"
#include "support/Caught.h"
#include "system/EnvironmentGuard.h"

namespace nivlet::claude_code_client_test {
namespace {

using test::Answer;
using test::FakeTool;
using test::printing;

ModelRequest request() {
    ModelRequest made;
    made.model = "claude-sonnet-5-5";
    made.system = "You answer from the library.";
    made.prompt = "What does chapter 2 say?";
    made.schema = json{{"type", "object"}, {"$id", "https://example.org/answer"}};
    made.effort = "high";
    made.timeout = 30;
    return made;
}

ModelRequest withTools() {
    ModelRequest made = request();
    made.tools = ToolEndpoint{"http://127.0.0.1:4711/mcp/0123456789abcdef0123456789abcdef", {"/a", "/b", "/c"}};
    return made;
}

const std::string success = R"({"type":"result","subtype":"success","is_error":false,"result":"{\"answer\": \"prose\"}",)"
                            R"("structured_output":{"answer":"two"},"stop_reason":"end_turn"})";

TEST(ClaudeCodeClientTest, RunsIsolatedWithThePromptOnInputAndTheSystemPromptInAFile) {
    EnvironmentGuard environment;
    environment.set("ANTHROPIC_API_KEY", "sk-ant-never-passed");
    environment.set("ANTHROPIC_AUTH_TOKEN", "never-passed");
    environment.set("GITHUB_TOKEN", "never-passed");
    environment.set("CLAUDE_CONFIG_DIR", "/tmp/claude-config");
    FakeTool tool(printing({success}));
    const ClaudeCodeClient client(ClaudeCodeTool{tool.executable});
    EXPECT_EQ(client.complete<Answer>(request()).answer, "two");

    const std::string cwd = tool.trimmed("cwd");
    EXPECT_EQ(tool.lines("args"),
              (std::vector<std::string>{"-p", "--output-format", "json", "--model", "claude-sonnet-5-5", "--effort",
                                        "high", "--system-prompt-file",
                                        std::filesystem::path(cwd).parent_path().string() + "/system-prompt.txt",
                                        "--json-schema", R"({"$id":"https:\/\/example.org\/answer","type":"object"})",
                                        "--no-session-persistence", "--tools", "", "--setting-sources", "",
                                        "--strict-mcp-config", "--disable-slash-commands"}));
    EXPECT_EQ(tool.recorded("system"), "You answer from the library.");
    EXPECT_EQ(tool.recorded("stdin"), "What does chapter 2 say?");
    EXPECT_EQ(tool.recorded("cwd.list"), "");
    EXPECT_EQ(std::filesystem::path(cwd).filename(), "work");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(cwd).parent_path())) << "the run's folder is removed";

    const std::string env = tool.recorded("env");
    EXPECT_EQ(env.find("ANTHROPIC"), std::string::npos);
    EXPECT_EQ(env.find("GITHUB_TOKEN"), std::string::npos);
    EXPECT_NE(env.find("CLAUDE_CONFIG_DIR=/tmp/claude-config"), std::string::npos);
    EXPECT_NE(env.find("\nHOME="), std::string::npos);
    EXPECT_NE(env.find("\nPATH=" + tool.executable.parent_path().string() + ":"), std::string::npos);
}

TEST(ClaudeCodeClientTest, WithToolsGetsTheLibraryServerAloneFromAPrivateFile) {
    FakeTool tool(printing({success}));
    const ClaudeCodeClient client(ClaudeCodeTool{tool.executable});
    ModelRequest noSchema = withTools();
    noSchema.schema.reset();
    client.complete(noSchema);

    const std::vector<std::string> args = tool.lines("args");
    const std::string run = std::filesystem::path(tool.trimmed("cwd")).parent_path().string();
    EXPECT_EQ(args, (std::vector<std::string>{"-p", "--output-format", "json", "--model", "claude-sonnet-5-5",
                                              "--effort", "high", "--system-prompt-file", run + "/system-prompt.txt",
                                              "--json-schema", "{}", "--no-session-persistence", "--tools", "",
                                              "--setting-sources", "", "--strict-mcp-config",
                                              "--disable-slash-commands", "--mcp-config", run + "/mcp.json",
                                              "--allowedTools", "mcp__library"}));
    // The session's token is in no argument.
    for (const std::string& arg : args) EXPECT_EQ(arg.find("0123456789abcdef"), std::string::npos) << arg;
    EXPECT_EQ(json::parse(tool.recorded("mcp")),
              json::parse(R"({"mcpServers":{"library":{"type":"http",
                  "url":"http://127.0.0.1:4711/mcp/0123456789abcdef0123456789abcdef"}}})"));
    EXPECT_EQ(tool.trimmed("mcp.mode"), "600");
    EXPECT_EQ(tool.recorded("system"),
              "You answer from the library.\n\nThe project's linked folders on this computer: /a, /b and /c. "
              "Their files are read through the library's tools.");
    EXPECT_NE(tool.trimmed("cwd"), "/a");
}

TEST(ClaudeCodeClientTest, StreamsEventsAndEndsByTheResultLine) {
    FakeTool tool(printing({R"({"type":"system","subtype":"init","mcp_servers":[{"status":"connected"}]})",
                            "plain text the tool printed",
                            R"({"type":"stream_event","event":{"type":"content_block_start","content_block":{"type":"tool_use"}}})",
                            R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"mcp__library__search","input":{"query":"pages"}}]}})",
                            R"({"type":"user","message":{"content":[{"type":"tool_result"}]}})",
                            R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"Two "}}})",
                            R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"pages."}}})",
                            R"({"type":"result","is_error":false,"result":"Two pages.","stop_reason":"end_turn"})"}) +
                  "exit 1");
    const ClaudeCodeClient client(ClaudeCodeTool{tool.executable});
    std::vector<ModelEvent> events;
    client.stream(withTools(), [&](const ModelEvent& event) { events.push_back(event); });
    using E = ModelEvent;
    EXPECT_EQ(events, (std::vector<E>{E{E::Started{1}}, E{E::ToolStarted{}}, E{E::Tool{"mcp__library__search", "pages"}},
                                      E{E::Thinking{}}, E{E::Text{"Two "}}, E{E::Text{"pages."}},
                                      E{E::Result{std::nullopt, std::nullopt, "end_turn"}}}));
    const std::vector<std::string> args = tool.lines("args");
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 9),
              (std::vector<std::string>{"-p", "--output-format", "stream-json", "--verbose",
                                        "--include-partial-messages", "--model", "claude-sonnet-5-5", "--effort",
                                        "high"}));
}

TEST(ClaudeCodeClientTest, FailuresOfAStreamedRun) {
    struct Case {
        std::string answer;
        std::string failure;
        std::size_t events;
    };
    const std::vector<Case> cases = {
        {"exit 1", "Claude Code: Exited with status 1", 0},
        {"echo 'unexpected crash' >&2; exit 2", "Claude Code: unexpected crash", 0},
        {printing({R"({"type":"result","is_error":true,"result":"Not logged in · Please run /login"})"}),
         "Claude Code is not signed in. Run it once in a terminal", 1},
        {printing({R"({"type":"result","is_error":true,"api_error_status":529,"result":"Overloaded"})",
                   R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"x"}}})"}),
         "Claude API error 529: Overloaded", 2},
        // A later result replaces an earlier failure.
        {printing({R"({"type":"result","is_error":true,"result":"first"})",
                   R"({"type":"result","is_error":false,"stop_reason":"end_turn"})"}),
         "", 2},
    };
    for (const Case& c : cases) {
        FakeTool tool(c.answer);
        const ClaudeCodeClient client(ClaudeCodeTool{tool.executable});
        std::size_t events = 0;
        try {
            client.stream(request(), [&](const ModelEvent&) { ++events; });
            EXPECT_EQ(c.failure, "");
        } catch (const ModelError& error) {
            EXPECT_EQ(error.what(), c.failure);
        }
        EXPECT_EQ(events, c.events) << c.answer;
    }
}

TEST(ClaudeCodeClientTest, RepliesOfAOneShotRun) {
    struct Case {
        std::string stdout;
        std::string stderr;
        std::int32_t status;
        std::string expected;  // the reply's text, or the failure's printed form
    };
    const std::vector<Case> cases = {
        {success, "", 0, R"({"answer":"two"})"},
        {R"({"is_error":false,"result":"{\"answer\": \"from result\"}","structured_output":null})", "", 0,
         R"({"answer": "from result"})"},
        {R"({"is_error":false,"result":"{\"a\":1}","structured_output":"text"})", "", 0, R"({"a":1})"},
        {R"({"is_error":true,"api_error_status":null,"result":"Not logged in · Please run /login"})", "", 1,
         R"(notSignedIn(name: "Claude Code"))"},
        {R"({"is_error":true,"api_error_status":401,"result":"Please run /login"})", "", 1,
         R"(http(status: 401, body: "Please run /login"))"},
        {R"({"is_error":true,"result":"","subtype":"error_max_turns"})", "", 1,
         R"(cli(message: "Claude Code: error_max_turns"))"},
        {R"({"is_error":true})", "", 4, R"(cli(message: "Claude Code: Exited with status 4"))"},
        {R"({"is_error":false,"result":"{}","stop_reason":"refusal"})", "", 0, "refused"},
        {R"({"is_error":false,"result":"{}","stop_reason":"max_tokens"})", "", 0, "truncated"},
        {R"({"is_error":false,"result":"Here you go!"})", "", 0, R"(malformed("Here you go!"))"},
        {R"({"is_error":"no"})", "", 0, R"(cli(message: "Claude Code: {\"is_error\":\"no\"}"))"},
        {"crashed", "\n  Error: boom  \n", 3, R"(cli(message: "Claude Code: Error: boom"))"},
        {"", "", 3, R"(cli(message: "Claude Code: Exited with status 3"))"},
    };
    for (const Case& c : cases) {
        Subprocess::Output output{c.status, Bytes(c.stdout.begin(), c.stdout.end()), Bytes(c.stderr.begin(), c.stderr.end())};
        try {
            EXPECT_EQ(ClaudeCodeClient::reply(output).text, c.expected);
        } catch (const ModelError& error) {
            EXPECT_EQ(error.printed(), c.expected) << c.stdout;
        }
    }
}

TEST(ClaudeCodeClientTest, TimeLimitCancellationAndAToolThatWillNotStart) {
    FakeTool slow("trap '' TERM\nsleep 30");
    const ClaudeCodeClient client(ClaudeCodeTool{slow.executable});
    ModelRequest quick = request();
    quick.timeout = 0.5;
    EXPECT_EQ(test::caught<URLError>([&] { client.complete(quick); }).code(), URLError::Code::timedOut);
    EXPECT_EQ(RunningPrograms::count(), 0u);

    std::stop_source stop;
    std::jthread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.request_stop();
    });
    EXPECT_THROW(client.stream(request(), [](const ModelEvent&) {}, stop.get_token()), Cancelled);
    EXPECT_EQ(RunningPrograms::count(), 0u);

    const ClaudeCodeClient missing(ClaudeCodeTool{"/nonexistent/claude"});
    const auto error = test::caught<ModelError>([&] { missing.complete(request()); });
    EXPECT_TRUE(std::string(error.what()).starts_with("Claude Code: ")) << error.what();
}

// A tool that prints past the reply cap, in one endless line, is stopped in either kind of run.
TEST(ClaudeCodeClientTest, OutputPastTheReplyCapStopsTheRun) {
    FakeTool flooding("exec tr '\\0' a < /dev/zero");
    const ClaudeCodeClient client(ClaudeCodeTool{flooding.executable});
    const std::string said = "Claude Code: Its output passed 64 MB, so the run was stopped";
    EXPECT_STREQ(test::caught<ModelError>([&] { client.complete(request()); }).what(), said.c_str());
    EXPECT_STREQ(test::caught<ModelError>([&] { client.stream(request(), [](const ModelEvent&) {}); }).what(),
                 said.c_str());
    EXPECT_EQ(RunningPrograms::count(), 0u);
}

TEST(ClaudeCodeClientTest, AccountAndPlans) {
    FakeTool tool(printing({R"({"loggedIn": true, "email": "r@example.org", "subscriptionType": "PRO", "authMethod": "claude.ai"})"}));
    const ClaudeCodeClient client(ClaudeCodeTool{tool.executable});
    EXPECT_EQ(client.account(), (ModelAccount{"Claude Code", "Pro plan", ModelTerms::consumer, "r@example.org"}));
    EXPECT_EQ(tool.lines("args"), (std::vector<std::string>{"auth", "status"}));

    FakeTool out(printing({R"({"loggedIn": false, "authMethod": "none"})"}) + "exit 1");
    EXPECT_EQ(ClaudeCodeClient(ClaudeCodeTool{out.executable}).account(), std::nullopt);
    FakeTool garbled(printing({"Usage: claude"}));
    EXPECT_STREQ(test::caught<ModelError>([&] { ClaudeCodeTool{garbled.executable}.account(); }).what(),
                 "Unexpected response: Usage: claude\n");

    using A = ClaudeCodeTool::Account;
    const std::vector<std::tuple<A, std::string, ModelTerms>> plans = {
        {A{true, {}, "free", {}}, "Free plan", ModelTerms::consumer},
        {A{true, {}, "Max", {}}, "Max plan", ModelTerms::consumer},
        {A{true, {}, "ultra", {}}, "Ultra plan", ModelTerms::consumer},
        {A{true, {}, "team", "claude.ai"}, "Team plan", ModelTerms::commercial},
        {A{true, {}, "Enterprise", {}}, "Enterprise plan", ModelTerms::commercial},
        {A{true, {}, {}, "claude.ai"}, "Claude plan", ModelTerms::consumer},
        {A{true, {}, "other", "console"}, "Claude Console", ModelTerms::commercial},
        {A{true, {}, {}, {}}, "Claude Console", ModelTerms::commercial},
    };
    for (const auto& [account, name, terms] : plans) {
        EXPECT_EQ(account.planName(), name);
        EXPECT_EQ(account.terms(), terms) << name;
    }
}

}  // namespace
}  // namespace nivlet::claude_code_client_test
