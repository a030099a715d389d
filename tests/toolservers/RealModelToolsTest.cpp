// The claude and codex engines against the real tools, installed from npm into
// tests/agent-tools by scripts/install-deps. Nothing here can reach a model: the runs go as far
// as the tools' own checks of their arguments and sign-in, which is what these tests look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "backends/ClaudeCodeClient.h"
#include "backends/CodexClient.h"
#include "support/Caught.h"
#include "system/RealToolHome.h"

namespace nivlet::real_model_tools_test {
namespace {

namespace fs = std::filesystem;

const fs::path tools = fs::path(NIVLET_SOURCE_DIR) / "tests/agent-tools/node_modules/.bin";

class RealModelToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(tools / "claude") || !fs::exists(tools / "codex"))
            GTEST_SKIP() << "the real tools are not installed (scripts/install-deps installs them)";
        toolHome.emplace();
        toolHome->environment.set("CODEX_API_KEY", std::nullopt);
        toolHome->environment.set("ANTHROPIC_API_KEY", "sk-ant-must-not-reach-the-tool");
    }

    static std::vector<ModelRequest> requests() {
        ModelRequest plain;
        plain.model = "claude-sonnet-5-5";
        plain.system = "You answer briefly.\nSecond line with \"quotes\" and -dashes.";
        plain.prompt = "Say hello.";
        plain.schema = json{{"type", "object"}, {"properties", {{"hello", {{"type", "string"}}}}}};
        plain.effort = "high";
        plain.timeout = 120;
        ModelRequest tooled = plain;
        tooled.tools = ToolEndpoint{"http://127.0.0.1:9/mcp/0123456789abcdef0123456789abcdef", {"/srv/notes", "/srv/code"}};
        return {plain, tooled};
    }
    std::optional<RealToolHome> toolHome;
};

TEST_F(RealModelToolsTest, ClaudeAcceptsEveryArgumentListAndSaysItIsNotSignedIn) {
    const ClaudeCodeClient client(ClaudeCodeTool{tools / "claude"});
    for (const ModelRequest& request : requests()) {
        // An argument the tool did not know would end in its usage error, a `cli` failure.
        const auto once = test::caught<ModelError>([&] { client.complete(request); });
        EXPECT_STREQ(once.what(), "Claude Code is not signed in. Run it once in a terminal");
        const auto streamed = test::caught<ModelError>([&] { client.stream(request, [](const ModelEvent&) {}); });
        EXPECT_STREQ(streamed.what(), "Claude Code is not signed in. Run it once in a terminal");
    }
    EXPECT_FALSE((ClaudeCodeTool{tools / "claude"}).account().signedIn);
    EXPECT_EQ(client.account(), std::nullopt);
}

TEST_F(RealModelToolsTest, CodexAcceptsEveryArgumentListAndSaysItIsNotSignedIn) {
    const CodexClient client(Codex{tools / "codex"});
    for (const ModelRequest& request : requests()) {
        const auto once = test::caught<ModelError>([&] { client.complete(request); });
        EXPECT_STREQ(once.what(), "Codex is not signed in. Run it once in a terminal");
        const auto streamed = test::caught<ModelError>([&] { client.stream(request, [](const ModelEvent&) {}); });
        EXPECT_STREQ(streamed.what(), "Codex is not signed in. Run it once in a terminal");
    }
    EXPECT_EQ(client.account(), std::nullopt);
}

TEST_F(RealModelToolsTest, CodexRunsStaySignedInThroughTheLinkToTheReadersSignIn) {
    const fs::path codex = tools / "codex";
    const std::string key = "sk-test-not-a-real-key";
    const auto login = Subprocess::run(codex, {"login", "--with-api-key"}, std::nullopt, std::nullopt,
                                       Bytes(key.begin(), key.end()), 60);
    ASSERT_EQ(login.status, 0) << std::string(login.stderr.begin(), login.stderr.end());

    EXPECT_EQ((Codex{codex}).account(), (Codex::Account{true, "API key"}));

    // The private home a run gets reads the same sign-in.
    const ToolRun::RunFolder run("Codex", "Codex");
    const fs::path privateHome = CodexClient::makeHome(run, requests().back());
    Subprocess::Environment environment = ToolRun::environment(codex, {});
    environment["CODEX_HOME"] = privateHome.string();
    const auto status = Subprocess::run(codex, {"login", "status"}, environment, run.work(), {}, 60);
    EXPECT_EQ(Codex::accountFromStatus(status), (Codex::Account{true, "API key"}))
        << std::string(status.stdout.begin(), status.stdout.end())
        << std::string(status.stderr.begin(), status.stderr.end());
}

}  // namespace
}  // namespace nivlet::real_model_tools_test
