#include "backends/CodexClient.h"

#include <gtest/gtest.h>

#include "backends/FakeTool.h"
#include "platform/HTTPSession.h"
#include "support/Caught.h"
#include "system/EnvironmentGuard.h"

namespace nivlet::codex_client_test {
namespace {

using test::Answer;
using test::FakeTool;
using test::printing;

ModelRequest request(std::string model = "gpt-6.1-sol") {
    ModelRequest made;
    made.model = std::move(model);
    made.system = "You answer.\n\"Quote\" \\ done";
    made.prompt = "What does chapter 2 say?";
    made.schema = json{{"type", "object"}, {"required", {"answer"}}};
    made.effort = "high";
    made.timeout = 30;
    return made;
}

const std::vector<std::string> locked = {
    "--ignore-rules", "-s", "read-only", "-c", "web_search=\"disabled\"", "-c", "agents.enabled=false",
    "--disable", "shell_tool", "--disable", "unified_exec", "--disable", "apps", "--disable", "plugins",
    "--disable", "browser_use", "--disable", "computer_use", "--disable", "in_app_browser", "--disable",
    "image_generation", "--disable", "multi_agent", "--disable", "hooks", "--disable", "view_image", "--disable",
    "code_mode_host", "--disable", "sleep_tool"};

std::vector<std::string> expectedArguments(const std::vector<std::string>& head, const std::string& cwd) {
    std::vector<std::string> list = head;
    list.insert(list.end(), locked.begin(), locked.end());
    list.insert(list.end(), {"-C", cwd, "-"});
    return list;
}

const std::vector<std::string> answered = {
    R"({"type":"thread.started","thread_id":"t"})",
    R"({"type":"item.completed","item":{"type":"agent_message","text":"{\"answer\":\"first\"}"}})",
    R"({"type":"item.completed","item":{"type":"agent_message","text":"{\"answer\":\"two\"}"}})",
    R"({"type":"turn.completed"})"};

TEST(CodexClientTest, RunsLockedDownWithAPrivateHomeAndASchemaFileItRemoves) {
    EnvironmentGuard environment;
    environment.set("CODEX_HOME", "/home/reader/.codex");
    environment.set("OPENAI_API_KEY", "sk-never-passed");
    environment.set("ANTHROPIC_API_KEY", "sk-ant-never-passed");
    FakeTool tool(printing(answered));
    const CodexClient client(Codex{tool.executable});
    EXPECT_EQ(client.complete<Answer>(request()).answer, "two");

    const std::string cwd = tool.trimmed("cwd");
    const std::string schemaPath = tool.recorded("schema.path");
    EXPECT_EQ(tool.lines("args"),
              expectedArguments({"exec", "--json", "--ephemeral", "--skip-git-repo-check", "-m", "gpt-6.1-sol", "-c",
                                 "model_reasoning_effort=\"high\"", "--output-schema", schemaPath},
                                cwd));
    EXPECT_EQ(tool.recorded("schema"), R"({"required":["answer"],"type":"object"})");
    EXPECT_EQ(std::filesystem::path(schemaPath).parent_path(), std::filesystem::path(cwd).parent_path());
    EXPECT_FALSE(std::filesystem::exists(schemaPath));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(cwd).parent_path()));
    EXPECT_EQ(tool.recorded("cwd.list"), "");

    EXPECT_EQ(tool.recorded("config"), "developer_instructions = \"You answer.\\n\\\"Quote\\\" \\\\ done\"\n");
    EXPECT_EQ(tool.trimmed("config.mode"), "600");
    EXPECT_EQ(tool.trimmed("auth"), "/home/reader/.codex/auth.json");
    EXPECT_EQ(tool.recorded("stdin"), "What does chapter 2 say?");
    const std::string env = tool.recorded("env");
    EXPECT_EQ(env.find("OPENAI_API_KEY"), std::string::npos);
    EXPECT_EQ(env.find("ANTHROPIC"), std::string::npos);
    EXPECT_NE(env.find("CODEX_HOME=" + std::filesystem::path(cwd).parent_path().string() + "/codex-home\n"),
              std::string::npos);
}

TEST(CodexClientTest, WithToolsAddsOnlyTheLibraryServerInThePrivateConfiguration) {
    FakeTool tool(printing(answered));
    const CodexClient client(Codex{tool.executable});
    for (const std::string model : {"", "claude-sonnet-5-5"}) {
        ModelRequest asked = request(model);
        asked.schema.reset();
        asked.tools = ToolEndpoint{"http://127.0.0.1:4711/mcp/0123456789abcdef0123456789abcdef", {}};
        client.complete(asked);
        const std::vector<std::string> args = tool.lines("args");
        EXPECT_EQ(args, expectedArguments({"exec", "--json", "--ephemeral", "--skip-git-repo-check", "-c",
                                           "model_reasoning_effort=\"high\""},
                                          tool.trimmed("cwd")));
        for (const std::string& arg : args) EXPECT_EQ(arg.find("0123456789abcdef"), std::string::npos) << arg;
        EXPECT_EQ(tool.recorded("config"),
                  "developer_instructions = \"You answer.\\n\\\"Quote\\\" \\\\ done\"\n\n"
                  "[mcp_servers.nivlet_library]\n"
                  "url = \"http://127.0.0.1:4711/mcp/0123456789abcdef0123456789abcdef\"\n"
                  "default_tools_approval_mode = \"approve\"\n");
    }
}

TEST(CodexClientTest, RepliesAndFailuresOfAOneShotRun) {
    struct Case {
        std::vector<std::string> lines;
        std::string stderr;
        std::int32_t status;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {answered, "", 0, R"({"answer":"two"})"},
        {{R"({"type":"item.completed","item":{"type":"agent_message","text":"{\"answer\":\"x\"}"}})",
          R"({"type":"turn.failed","error":{"message":"flaky"}})", R"({"type":"turn.completed"})"},
         "", 0, R"({"answer":"x"})"},
        {{R"({"type":"item.completed","item":{"type":"agent_message","text":"{}"}})",
          R"({"type":"turn.failed","error":{"message":"{\"status\":401,\"error\":{\"message\":\"bad token\"}}"}})"},
         "", 1, R"(notSignedIn(name: "Codex"))"},
        {{R"({"type":"turn.failed","error":{"message":"{\"status\":500,\"error\":{\"message\":\"Server broke\"}}"}})"},
         "", 1, R"(http(status: 500, body: "Server broke"))"},
        {{R"({"type":"error","message":"You are Not Logged In"})"}, "", 1, R"(notSignedIn(name: "Codex"))"},
        {{R"({"type":"error","message":"quota exceeded"})"}, "", 1, R"(cli(message: "Codex: quota exceeded"))"},
        {{}, "Error: Not logged in. Run `codex login` or set CODEX_API_KEY.\n", 1, R"(notSignedIn(name: "Codex"))"},
        {{}, std::string(400, 'x') + "tail of the error  \n", 2,
         "cli(message: \"Codex: " + std::string(280, 'x') + "tail of the error\")"},
        {{}, "", 7, R"(cli(message: "Codex: Exited with status 7"))"},
        {{R"({"type":"item.completed","item":{"type":"agent_message","text":"Sure, here it is"}})",
          R"({"type":"turn.completed"})"},
         "", 0, R"(malformed("Sure, here it is"))"},
        {{R"({"type":"turn.completed"})"}, "", 0, R"(cli(message: "Codex: The turn completed without an answer"))"},
        // A run that crashed, or stopped before its turn completed, gave no answer, whatever it
        // printed before.
        {{answered[1]}, "", 101, R"(cli(message: "Codex: Exited with status 101"))"},
        {{answered[1]}, "thread 'main' panicked\n", 101, R"(cli(message: "Codex: thread 'main' panicked"))"},
        {{answered[1]}, "", 0, R"(cli(message: "Codex: The run ended before its turn completed"))"},
        {answered, "", 101, R"(cli(message: "Codex: Exited with status 101"))"},
    };
    for (const Case& c : cases) {
        std::string out;
        for (const std::string& line : c.lines) out += line + "\n";
        Subprocess::Output output{c.status, Bytes(out.begin(), out.end()), Bytes(c.stderr.begin(), c.stderr.end())};
        try {
            EXPECT_EQ(CodexClient::reply(output).text, c.expected);
        } catch (const ModelError& error) {
            EXPECT_EQ(error.printed(), c.expected);
            if (const auto* http = error.as<ModelError::HTTP>()) {
                EXPECT_EQ(http->service, "Codex");
            }
        }
    }
    // The same through a real run: a codex that prints its message and then crashes.
    FakeTool crashed(printing({answered[1]}) + "exit 101");
    EXPECT_STREQ(test::caught<ModelError>([&] { CodexClient(Codex{crashed.executable}).complete(request()); }).what(),
                 "Codex: Exited with status 101");
}

TEST(CodexClientTest, StreamsEventsUntilTheTurnEnds) {
    using E = ModelEvent;
    FakeTool tool(printing({R"({"type":"thread.started"})",
                            R"({"type":"item.completed","item":{"type":"agent_message","text":"One."}})",
                            R"({"type":"item.started","item":{"type":"mcp_tool_call","tool":"search","arguments":{"query":"pages"}}})",
                            R"({"type":"item.completed","item":{"type":"mcp_tool_call"}})",
                            R"({"type":"item.completed","item":{"type":"agent_message","text":"Two."}})",
                            R"({"type":"item.completed","item":{"type":"agent_message","text":"Three."}})",
                            R"({"type":"turn.completed"})"}) +
                  "exit 3");
    std::vector<E> events;
    CodexClient(Codex{tool.executable}).stream(request(), [&](const E& event) { events.push_back(event); });
    EXPECT_EQ(events, (std::vector<E>{E{E::Started{}}, E{E::Text{"One."}}, E{E::ToolStarted{}},
                                      E{E::Tool{"search", "pages"}}, E{E::Thinking{}}, E{E::Text{"Two."}},
                                      E{E::Text{"\n\nThree."}}, E{E::Result{}}}));
    // A streaming run passes no schema.
    for (const std::string& arg : tool.lines("args")) EXPECT_NE(arg, "--output-schema");

    FakeTool silent("exit 4");
    EXPECT_STREQ(test::caught<ModelError>([&] { CodexClient(Codex{silent.executable}).stream(request(), [](const E&) {}); })
                     .what(),
                 "Codex: Exited with status 4");
    FakeTool failing(printing({R"({"type":"turn.failed","error":{"message":"quota exceeded"}})"}));
    EXPECT_STREQ(test::caught<ModelError>([&] { CodexClient(Codex{failing.executable}).stream(request(), [](const E&) {}); })
                     .what(),
                 "Codex: quota exceeded");
}

TEST(CodexClientTest, TimeLimitEndsTheRunAndRemovesTheSchemaFile) {
    FakeTool slow("sleep 30");
    ModelRequest quick = request();
    quick.timeout = 0.5;
    EXPECT_EQ(test::caught<URLError>([&] { CodexClient(Codex{slow.executable}).complete(quick); }).code(),
              URLError::Code::timedOut);
    EXPECT_EQ(RunningPrograms::count(), 0u);
    EXPECT_FALSE(std::filesystem::exists(slow.recorded("schema.path")));
}

TEST(CodexClientTest, SignInStatusAndTOMLQuoting) {
    struct Row {
        std::int32_t status;
        std::string output;
        Codex::Account account;
    };
    const std::vector<Row> rows = {
        {0, "Logged in using ChatGPT\n", {true, "ChatGPT"}},
        {0, "note\nLogged in using an API key - sk-***\n", {true, "API key"}},
        {0, "Logged in via chatgpt.com\n", {true, "ChatGPT"}},
        {0, "API key configured - ***\nAuthentication is checked when you send a request.\n", {true, "API key"}},
        {0, "Not logged in\n", {false, std::nullopt}},
        {1, "Logged in using ChatGPT\n", {false, std::nullopt}},
    };
    for (const Row& row : rows) {
        const Codex::Account account =
            Codex::accountFromStatus({row.status, Bytes(row.output.begin(), row.output.end()), {}});
        EXPECT_EQ(account, row.account) << row.output;
    }
    EXPECT_EQ((Codex::Account{true, "ChatGPT"}).planName(), "ChatGPT plan");
    EXPECT_EQ((Codex::Account{true, "ChatGPT"}).terms(), ModelTerms::consumer);
    EXPECT_EQ((Codex::Account{true, "chatgpt"}).planName(), "API key");
    EXPECT_EQ((Codex::Account{true, "chatgpt"}).terms(), ModelTerms::commercial);

    FakeTool signedIn(printing({"Logged in using ChatGPT"}));
    EXPECT_EQ(CodexClient(Codex{signedIn.executable}).account(),
              (ModelAccount{"Codex", "ChatGPT plan", ModelTerms::consumer, std::nullopt}));
    EXPECT_EQ(signedIn.lines("args"), (std::vector<std::string>{"login", "status"}));

    EXPECT_EQ(ToolRun::tomlQuoted(""), "\"\"");
    EXPECT_EQ(ToolRun::tomlQuoted("a\"b\\c\td\x01\x7f\n\ré€"), R"("a\"b\\c\td\u0001\u007F\n\ré€")");
}

}  // namespace
}  // namespace nivlet::codex_client_test
