#include "agent/AgentInstall.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/CorpusFiles.h"
#include "system/EnvironmentGuard.h"
#include "system/ScriptFolder.h"

namespace nivlet::agent_install_test {
namespace {

namespace fs = std::filesystem;
using AgentInstall::State;

const std::string helper = "/opt/nivlet/bin/nivlet-mcp";

using test::readFile;

// A copy of the fake agent tool in a folder of its own, with its log and registrations.
class FakeTool {
public:
    FakeTool() {
        environment.set("XDG_RUNTIME_DIR", std::nullopt);
        environment.set("TMPDIR", folder.path().string());
        fs::copy_file(fs::path(NIVLET_SOURCE_DIR) / "tests/agent/fake-agent-tool.sh", cli());
    }

    fs::path cli() const { return folder.path() / "claude"; }
    // The runs so far, one line each, arguments joined by "|".
    std::vector<std::string> runs() const {
        std::vector<std::string> lines;
        std::istringstream log(readFile(folder.path() / "log"));
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        return lines;
    }
    void clearLog() const { fs::remove(folder.path() / "log"); }
    void register_(const std::string& name, const std::string& contents) const {
        folder.write("entries/" + name, contents);
    }
    std::optional<std::string> entry(const std::string& name) const {
        auto path = folder.path() / "entries" / name;
        if (!fs::exists(path)) return std::nullopt;
        return readFile(path);
    }
    void failing(const std::string& verb, const std::string& name, const std::string& statusAndText) const {
        folder.write("fail-" + verb + "-" + name, statusAndText);
    }
    void flag(const std::string& name) const { folder.write(name, ""); }

    EnvironmentGuard environment;
    ScriptFolder folder;
};

TEST(AgentInstallTest, StateReadsTheToolsOwnAnswer) {
    const struct {
        std::string registered;  // what `mcp get` prints; empty: nothing registered
        bool onStandardError;
        State expected;
    } cases[] = {
        {"  Command: " + helper + "\n", false, State::connected},
        {"  Command: " + helper + "\n", true, State::connected},
        {"  Args: --x\n  Command: \"" + helper + "\"\n", false, State::connected},
        {"  Command: /opt/other/nivlet-mcp\n", false, State::elsewhere},
        {"  Command: /OPT/nivlet/bin/nivlet-mcp\n", false, State::elsewhere},
        // Another program whose path merely contains this helper's.
        {"  Command: " + helper + "-old\n", false, State::elsewhere},
        {"  Command: /home/u" + helper + "\n", false, State::elsewhere},
        {"", false, State::off},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.registered);
        FakeTool tool;
        if (!c.registered.empty()) tool.register_("nivlet", c.registered);
        if (c.onStandardError) tool.flag("get-to-stderr");
        EXPECT_EQ(AgentInstall::state(AgentHarness::codex, tool.cli(), helper, "nivlet"), c.expected);
        EXPECT_EQ(tool.runs(), (std::vector<std::string>{"mcp|get|nivlet"}));
    }

    FakeTool tool;
    EXPECT_EQ(AgentInstall::state(AgentHarness::claudeCode, tool.folder.path() / "missing", helper, "nivlet"),
              State::off);
    std::stop_source cancelled;
    cancelled.request_stop();
    tool.register_("nivlet", helper);
    EXPECT_EQ(AgentInstall::state(AgentHarness::claudeCode, tool.cli(), helper, "nivlet", cancelled.get_token()),
              State::off);
}

TEST(AgentInstallTest, ToolsRunInThePrivateAgentsFolderWithTheChildEnvironment) {
    FakeTool tool;
    EnvironmentGuard environment;
    environment.set("ANTHROPIC_API_KEY", "sk-secret");
    tool.folder.script("probe", "pwd > \"$(dirname \"$0\")/where\"; env > \"$(dirname \"$0\")/env\"; exit 1");
    AgentInstall::state(AgentHarness::claudeCode, tool.folder.path() / "probe", helper, "nivlet");
    auto where = readFile(tool.folder.path() / "where");
    EXPECT_EQ(fs::path(where.substr(0, where.size() - 1)).filename(), "Nivlet-Agents");
    auto env = readFile(tool.folder.path() / "env");
    EXPECT_EQ(env.find("ANTHROPIC_API_KEY"), std::string::npos);
    EXPECT_NE(env.find("PATH=" + tool.folder.path().string() + ":"), std::string::npos);
}

TEST(AgentInstallTest, ConnectAddsWhenNothingIsRegistered) {
    FakeTool tool;
    AgentInstall::connect(AgentHarness::claudeCode, tool.cli(), helper, std::nullopt, "nivlet");
    EXPECT_EQ(tool.runs(),
              (std::vector<std::string>{"mcp|list", "mcp|get|nivlet", "mcp|add|--scope|user|nivlet|--|" + helper}));
    EXPECT_EQ(AgentInstall::state(AgentHarness::claudeCode, tool.cli(), helper, "nivlet"), State::connected);
}

TEST(AgentInstallTest, ConnectReplacesInPlaceWhereTheToolCan) {
    FakeTool tool;
    tool.flag("replaces");
    tool.register_("nivlet", "  /old/nivlet-mcp\n");
    AgentInstall::connect(AgentHarness::codex, tool.cli(), helper, "/tmp/x", "nivlet", true);
    EXPECT_EQ(tool.runs(), (std::vector<std::string>{
                               "mcp|list", "mcp|get|nivlet", "mcp|add|nivlet|--env|NIVLET_SUPPORT_DIR=/tmp/x|--|" + helper}));
    EXPECT_NE(tool.entry("nivlet")->find(helper), std::string::npos);
}

// The staged name of the runs: the one added under "nivlet-replacing-" and 16 hex digits.
std::string stagedIn(const std::vector<std::string>& runs) {
    const std::string prefix = "mcp|add|--scope|user|";
    for (const std::string& run : runs) {
        if (!run.starts_with(prefix + "nivlet-replacing-")) continue;
        std::string name = run.substr(prefix.size(), run.find('|', prefix.size()) - prefix.size());
        if (AgentInstall::isStagingName(name, "nivlet")) return name;
    }
    return "";
}

TEST(AgentInstallTest, ConnectRemovesTheOldRegistrationOnlyOnceTheNewOneIsAccepted) {
    const std::string add = "mcp|add|--scope|user|nivlet|--|" + helper;
    const std::string remove = "mcp|remove|--scope|user|nivlet";
    auto stagedAdd = [&](const std::string& staged) { return "mcp|add|--scope|user|" + staged + "|--|" + helper; };
    auto removeStaged = [&](const std::string& staged) { return "mcp|remove|--scope|user|" + staged; };

    {
        SCOPED_TRACE("replaced, even when it already names this helper");
        FakeTool tool;
        tool.register_("nivlet", "  " + helper + "\n");
        AgentInstall::connect(AgentHarness::claudeCode, tool.cli(), helper, std::nullopt, "nivlet");
        const std::string staged = stagedIn(tool.runs());
        ASSERT_FALSE(staged.empty());
        EXPECT_EQ(tool.runs(), (std::vector<std::string>{"mcp|list", "mcp|get|nivlet", add, stagedAdd(staged), remove,
                                                         add, removeStaged(staged)}));
        EXPECT_FALSE(tool.entry(staged));
        EXPECT_EQ(tool.entry("nivlet"), "  nivlet\n  --\n  " + helper + "\n");
    }
    {
        SCOPED_TRACE("entries of others that merely look like a staging name are never touched");
        FakeTool tool;
        tool.register_("nivlet", "  /old/nivlet-mcp\n");
        const std::vector<std::string> others{"nivlet-replacing", "nivlet-replacing-0123", "nivlet-replacing-0123456789ABCDEF",
                                              "other-replacing-0123456789abcdef"};
        for (const auto& other : others) tool.register_(other, "  /theirs\n");
        AgentInstall::connect(AgentHarness::claudeCode, tool.cli(), helper, std::nullopt, "nivlet");
        for (const auto& other : others) EXPECT_EQ(tool.entry(other), "  /theirs\n") << other;
        EXPECT_NE(tool.entry("nivlet")->find(helper), std::string::npos);
    }
    {
        SCOPED_TRACE("the tool refuses the new registration: the old one stays, nothing is removed");
        FakeTool tool;
        tool.register_("nivlet", "  /old/nivlet-mcp\n");
        tool.folder.script("claude-refusing", "case \"$5\" in nivlet-replacing-*) echo 'bad helper path' >&2; "
                                              "echo 'more detail' >&2; exit 1;; esac; exec \"$(dirname \"$0\")/claude\" \"$@\"");
        try {
            AgentInstall::connect(AgentHarness::claudeCode, tool.folder.path() / "claude-refusing", helper, std::nullopt,
                                  "nivlet");
            ADD_FAILURE() << "connect reported success";
        } catch (const AgentInstall::Failure& failure) {
            EXPECT_STREQ(failure.what(), "Claude Code: bad helper path");
        }
        EXPECT_EQ(tool.entry("nivlet"), "  /old/nivlet-mcp\n");
        EXPECT_EQ(tool.runs(), (std::vector<std::string>{"mcp|list", "mcp|get|nivlet", add}));
    }
    {
        SCOPED_TRACE("the old one cannot be removed: it stays, the staged one goes");
        FakeTool tool;
        tool.register_("nivlet", "  /old/nivlet-mcp\n");
        tool.failing("remove", "nivlet", "1\nconfig is read-only\n");
        EXPECT_THROW(AgentInstall::connect(AgentHarness::claudeCode, tool.cli(), helper, std::nullopt, "nivlet"),
                     AgentInstall::Failure);
        EXPECT_EQ(tool.entry("nivlet"), "  /old/nivlet-mcp\n");
        const std::string staged = stagedIn(tool.runs());
        ASSERT_FALSE(staged.empty());
        EXPECT_FALSE(tool.entry(staged));
    }
    {
        SCOPED_TRACE("the last add fails: the staged one keeps the bridge registered until the next run");
        FakeTool tool;
        tool.register_("nivlet", "  /old/nivlet-mcp\n");
        tool.failing("add", "nivlet", "1\ndisk full\n");
        EXPECT_THROW(AgentInstall::connect(AgentHarness::claudeCode, tool.cli(), helper, std::nullopt, "nivlet"),
                     AgentInstall::Failure);
        const std::string staged = stagedIn(tool.runs());
        ASSERT_TRUE(tool.entry(staged));
        EXPECT_NE(tool.entry(staged)->find(helper), std::string::npos);

        fs::remove(tool.folder.path() / "fail-add-nivlet");
        tool.clearLog();
        AgentInstall::connect(AgentHarness::claudeCode, tool.cli(), helper, std::nullopt, "nivlet");
        EXPECT_EQ(tool.runs(), (std::vector<std::string>{"mcp|list", removeStaged(staged), "mcp|get|nivlet", add}));
        EXPECT_FALSE(tool.entry(staged));
        EXPECT_NE(tool.entry("nivlet")->find(helper), std::string::npos);
    }
}

TEST(AgentInstallTest, ConnectWithASupportFolderThisBuildRefusesChangesNothing) {
    FakeTool tool;
    tool.register_("nivlet", "  /old/nivlet-mcp\n");
    EXPECT_THROW(AgentInstall::connect(AgentHarness::claudeCode, tool.cli(), helper, "/tmp/x", "nivlet", false),
                 ConfigurationError);
    EXPECT_THROW(AgentInstall::connect(AgentHarness::claudeCode, tool.cli(), helper, "", "nivlet", true),
                 ConfigurationError);
    EXPECT_TRUE(tool.runs().empty());
    EXPECT_EQ(tool.entry("nivlet"), "  /old/nivlet-mcp\n");

    AgentInstall::connect(AgentHarness::claudeCode, tool.cli(), helper, "/tmp/x", "other", true);
    EXPECT_NE(tool.entry("other")->find("NIVLET_SUPPORT_DIR=/tmp/x"), std::string::npos);
}

TEST(AgentInstallTest, ConnectAndDisconnectReportTheRunsOwnErrors) {
    FakeTool tool;
    EXPECT_THROW(AgentInstall::connect(AgentHarness::codex, tool.folder.path() / "missing", helper, std::nullopt,
                                       "nivlet"),
                 LaunchError);
    EXPECT_THROW(AgentInstall::disconnect(AgentHarness::codex, tool.folder.path() / "missing", "nivlet"),
                 LaunchError);
    std::stop_source cancelled;
    cancelled.request_stop();
    EXPECT_THROW(AgentInstall::connect(AgentHarness::codex, tool.cli(), helper, std::nullopt, "nivlet", true,
                                       cancelled.get_token()),
                 Cancelled);
    EXPECT_THROW(AgentInstall::disconnect(AgentHarness::codex, tool.cli(), "nivlet", cancelled.get_token()),
                 Cancelled);
}

TEST(AgentInstallTest, DisconnectRemovesOrReportsTheToolsComplaint) {
    FakeTool tool;
    tool.register_("nivlet", "  " + helper + "\n");
    const std::string stale = "nivlet-replacing-00112233445566ff";
    tool.register_(stale, "  " + helper + "\n");
    AgentInstall::disconnect(AgentHarness::claudeCode, tool.cli(), "nivlet");
    EXPECT_FALSE(tool.entry("nivlet"));
    EXPECT_FALSE(tool.entry(stale));
    EXPECT_EQ(tool.runs(), (std::vector<std::string>{"mcp|list", "mcp|remove|--scope|user|" + stale,
                                                     "mcp|remove|--scope|user|nivlet"}));
    try {
        AgentInstall::disconnect(AgentHarness::codex, tool.cli(), "nivlet");
        ADD_FAILURE() << "no failure";
    } catch (const AgentInstall::Failure& failure) {
        EXPECT_EQ(failure, AgentInstall::Failure("Codex: No MCP server named \"nivlet\""));
    }
}

TEST(AgentInstallTest, CheckTakesTheFirstLineTheToolPrinted) {
    const struct {
        int status;
        std::string out, err, message;
    } cases[] = {
        {0, "", "ignored", ""},
        {1, "", "first complaint\nsecond\n", "Codex: first complaint"},
        {1, "on stdout\nmore", "", "Codex: on stdout"},
        {1, "not used", "on stderr", "Codex: on stderr"},
        {2, "", "", "Codex: status 2"},
        {3, "", "\r\n\n\v\f", "Codex: status 3"},
        {1, "", "\r\n  indented \r\nnext", "Codex:   indented "},
        {1, "", "\xe2\x80\xa8" "after a line separator\xc2\x85" "next", "Codex: after a line separator"},
        {1, "", "bad \xff byte", "Codex: bad \xef\xbf\xbd byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Subprocess::Output output{c.status, toBytes(c.out), toBytes(c.err)};
        if (c.status == 0) {
            EXPECT_NO_THROW(AgentInstall::check(output, AgentHarness::codex));
            continue;
        }
        try {
            AgentInstall::check(output, AgentHarness::codex);
            ADD_FAILURE() << "no failure";
        } catch (const AgentInstall::Failure& failure) {
            EXPECT_EQ(failure.message(), c.message);
        }
    }
}

}  // namespace
}  // namespace nivlet::agent_install_test
