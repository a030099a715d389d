// Discovery and registration against the real `claude` and `codex` tools, installed from
// npm into tests/agent-tools by scripts/install-deps. They run offline with a home folder
// of the test's own, so no real configuration is read or touched.
#include "agent/AgentInstall.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/Json.h"
#include "system/RealToolHome.h"
#include "system/WorkingFolder.h"

namespace nivlet::agent_install_real_tools_test {
namespace {

namespace fs = std::filesystem;
using AgentInstall::State;

const fs::path tools = fs::path(NIVLET_SOURCE_DIR) / "tests/agent-tools/node_modules";

struct RealTool {
    AgentHarness harness;
    std::string package;  // the npm package that holds it
};

void PrintTo(const RealTool& tool, std::ostream* out) { *out << tool.package; }

const RealTool realTools[] = {
    {AgentHarness::claudeCode, "@anthropic-ai/claude-code"},
    {AgentHarness::codex, "@openai/codex"},
};

std::string packageVersion(const std::string& package) {
    std::ifstream in(tools / package / "package.json");
    return nlohmann::json::parse(in).at("version").get<std::string>();
}

class AgentInstallRealToolsTest : public ::testing::TestWithParam<RealTool> {
protected:
    void SetUp() override {
        cli = tools / ".bin" / std::string(GetParam().harness.program());
        if (!fs::exists(cli)) GTEST_SKIP() << cli << " is not installed (scripts/install-deps installs it)";
        toolHome.emplace();
        toolHome->environment.set("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1");
        toolHome->environment.set("ANTHROPIC_API_KEY", std::nullopt);
    }

    // The tool's own answer to `mcp get`, asked the same way the registration asks.
    Subprocess::Output get(const std::string& server) const {
        return Subprocess::run(cli, AgentHarness::queryArguments(server), childEnvironment(cli),
                               temporaryWorkingFolder("Agents"), {}, AgentInstall::timeout);
    }

    // The names the tool lists, as the registration reads them.
    std::string list() const {
        return toString(Subprocess::run(cli, AgentHarness::listArguments(), childEnvironment(cli),
                                        temporaryWorkingFolder("Agents"), {}, AgentInstall::timeout)
                            .stdout);
    }

    fs::path cli;
    std::optional<RealToolHome> toolHome;
};

TEST_P(AgentInstallRealToolsTest, DiscoveryFindsAndVersionsTheTool) {
    const auto version = packageVersion(GetParam().package);
    EXPECT_EQ(CLIInstall::versionOf(cli), version);

    // The npm link and the file it points to are one install, under the link's path.
    auto installs = CLIInstall::find(std::string(GetParam().harness.program()), {cli, fs::canonical(cli)});
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_EQ(installs[0], CLIInstall(cli, version));
}

TEST_P(AgentInstallRealToolsTest, RegistrationAgreesWithTheToolsOwnAnswer) {
    const AgentHarness harness = GetParam().harness;
    const std::string server = "nivlet-test";
    const std::string first = "/opt/nivlet-a/nivlet-mcp", second = "/opt/nivlet-b/nivlet-mcp";

    EXPECT_EQ(AgentInstall::state(harness, cli, first, server), State::off);
    EXPECT_NE(get(server).status, 0);

    AgentInstall::connect(harness, cli, first, std::nullopt, server);
    EXPECT_EQ(AgentInstall::state(harness, cli, first, server), State::connected);
    auto registered = get(server);
    EXPECT_EQ(registered.status, 0);
    EXPECT_NE(toString(registered.stdout).find(first), std::string::npos) << toString(registered.stdout);

    // Replacing it: the new helper and the support folder are in place, nothing staged is left,
    // and an entry someone else made under a name like a staging one is not touched.
    const std::string theirs = server + "-replacing";
    Subprocess::run(cli, harness.addArguments("/opt/theirs/tool", std::nullopt, theirs), childEnvironment(cli),
                    temporaryWorkingFolder("Agents"), {}, AgentInstall::timeout);
    ASSERT_EQ(get(theirs).status, 0);
    AgentInstall::connect(harness, cli, second, "/srv/nivlet-support", server, true);
    EXPECT_EQ(AgentInstall::state(harness, cli, second, server), State::connected);
    EXPECT_EQ(AgentInstall::state(harness, cli, first, server), State::elsewhere);
    auto replaced = toString(get(server).stdout);
    EXPECT_NE(replaced.find(second), std::string::npos) << replaced;
    EXPECT_NE(replaced.find("NIVLET_SUPPORT_DIR"), std::string::npos) << replaced;
    const std::string listed = list();
    EXPECT_EQ(listed.find(server + std::string(AgentInstall::stagingSuffix)), std::string::npos) << listed;
    EXPECT_NE(listed.find(theirs), std::string::npos) << listed;
    EXPECT_EQ(get(theirs).status, 0);

    // A staged entry an earlier connect left behind is cleared by the next one.
    const std::string stale = AgentInstall::stagingName(server);
    Subprocess::run(cli, harness.addArguments(second, std::nullopt, stale), childEnvironment(cli),
                    temporaryWorkingFolder("Agents"), {}, AgentInstall::timeout);
    ASSERT_EQ(get(stale).status, 0);
    AgentInstall::connect(harness, cli, second, std::nullopt, server);
    EXPECT_NE(get(stale).status, 0);

    AgentInstall::disconnect(harness, cli, server);
    EXPECT_EQ(AgentInstall::state(harness, cli, second, server), State::off);
    EXPECT_NE(get(server).status, 0);

    // Removing what is not there: claude refuses, codex does not mind.
    if (harness == AgentHarness::claudeCode) {
        try {
            AgentInstall::disconnect(harness, cli, server);
            ADD_FAILURE() << "no failure";
        } catch (const AgentInstall::Failure& failure) {
            EXPECT_EQ(failure.message().rfind("Claude Code: ", 0), 0u) << failure.message();
            EXPECT_NE(failure.message().find(server), std::string::npos) << failure.message();
        }
    } else {
        EXPECT_NO_THROW(AgentInstall::disconnect(harness, cli, server));
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, AgentInstallRealToolsTest, ::testing::ValuesIn(realTools),
                         [](const auto& info) { return std::string(info.param.harness.program()); });

}  // namespace
}  // namespace nivlet::agent_install_real_tools_test
