#include "agent/AgentHarness.h"

#include <gtest/gtest.h>

#include "system/EnvironmentGuard.h"
#include "system/Subprocess.h"

namespace nivlet::agent_harness_test {
namespace {

using Arguments = std::vector<std::string>;

TEST(AgentHarnessTest, CasesNamesAndRawValues) {
    ASSERT_EQ(AgentHarness::allCases().size(), 2u);
    AgentHarness claude = AgentHarness::allCases()[0], codex = AgentHarness::allCases()[1];
    EXPECT_EQ(claude, AgentHarness::claudeCode);
    EXPECT_EQ(claude.rawValue(), "claudeCode");
    EXPECT_EQ(claude.id(), "claudeCode");
    EXPECT_EQ(claude.name(), "Claude Code");
    EXPECT_EQ(claude.program(), "claude");
    EXPECT_EQ(codex.rawValue(), "codex");
    EXPECT_EQ(codex.name(), "Codex");
    EXPECT_EQ(codex.program(), "codex");
    EXPECT_NE(std::hash<AgentHarness>()(claude), std::hash<AgentHarness>()(codex));

    EXPECT_EQ(AgentHarness::fromRawValue("codex"), AgentHarness(AgentHarness::codex));
    EXPECT_EQ(AgentHarness::fromRawValue("claudeCode"), AgentHarness(AgentHarness::claudeCode));
    for (const char* other : {"Codex", "claude", "claudecode", "", "codex "}) {
        EXPECT_FALSE(AgentHarness::fromRawValue(other)) << other;
    }

    EnvironmentGuard environment;
    environment.set("HOME", "/home/ann");
    environment.set("NPM_CONFIG_PREFIX", "/opt/npm");
    EXPECT_EQ(codex.knownPaths(),
              (std::vector<std::filesystem::path>{"/home/ann/.local/bin/codex", "/opt/homebrew/bin/codex",
                                                  "/usr/local/bin/codex", "/home/ann/.npm-global/bin/codex",
                                                  "/opt/npm/bin/codex"}));
    EXPECT_EQ(claude.knownPaths().front(), "/home/ann/.local/bin/claude");
}

TEST(AgentHarnessTest, RegistrationArguments) {
    AgentHarness claude = AgentHarness::claudeCode, codex = AgentHarness::codex;
    EXPECT_EQ(claude.addArguments("/opt/n/nivlet-mcp", std::nullopt, "nivlet"),
              (Arguments{"mcp", "add", "--scope", "user", "nivlet", "--", "/opt/n/nivlet-mcp"}));
    EXPECT_EQ(claude.addArguments("/opt/n/nivlet-mcp", "/tmp/x", "nivlet"),
              (Arguments{"mcp", "add", "--scope", "user", "nivlet", "-e", "NIVLET_SUPPORT_DIR=/tmp/x", "--",
                         "/opt/n/nivlet-mcp"}));
    EXPECT_EQ(codex.addArguments("/opt/n/nivlet-mcp", std::nullopt, "nivlet-dev"),
              (Arguments{"mcp", "add", "nivlet-dev", "--", "/opt/n/nivlet-mcp"}));
    EXPECT_EQ(codex.addArguments("/opt/n/nivlet-mcp", "/tmp/x", "nivlet"),
              (Arguments{"mcp", "add", "nivlet", "--env", "NIVLET_SUPPORT_DIR=/tmp/x", "--", "/opt/n/nivlet-mcp"}));
    EXPECT_EQ(claude.removeArguments("nivlet"), (Arguments{"mcp", "remove", "--scope", "user", "nivlet"}));
    EXPECT_EQ(codex.removeArguments("nivlet"), (Arguments{"mcp", "remove", "nivlet"}));
    EXPECT_EQ(AgentHarness::queryArguments("nivlet"), (Arguments{"mcp", "get", "nivlet"}));
}

// The words a POSIX shell reads from `line`.
Arguments wordsOf(const std::string& line) {
    auto output = Subprocess::run("/bin/sh", {"-c", "for a in " + line + "; do printf '%s\\0' \"$a\"; done"},
                                  std::nullopt, std::nullopt, {}, 10);
    Arguments words;
    std::string text = toString(output.stdout), word;
    for (char c : text) {
        if (c == '\0') {
            words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

TEST(AgentHarnessTest, CommandLineIsSafeToPaste) {
    EXPECT_EQ(AgentHarness(AgentHarness::claudeCode).commandLine("/opt/n/nivlet-mcp", "nivlet"),
              "claude mcp add --scope user nivlet -- /opt/n/nivlet-mcp");
    EXPECT_EQ(AgentHarness(AgentHarness::codex).commandLine("/Applications/My App/nivlet-mcp", "nivlet"),
              "codex mcp add nivlet -- '/Applications/My App/nivlet-mcp'");

    for (const std::string helper : {"/a b/nivlet-mcp", "/a\"b/$(touch x)`id`;ls", "/it's/here", "/x\n/y", "~/n",
                                     "/a/*", ""}) {
        SCOPED_TRACE(helper);
        auto line = AgentHarness(AgentHarness::claudeCode).commandLine(helper, "nivlet");
        Arguments expected = {"claude", "mcp", "add", "--scope", "user", "nivlet", "--", helper};
        EXPECT_EQ(wordsOf(line), expected) << line;
    }
    EXPECT_EQ(shellQuoted("it's"), "'it'\\''s'");
    EXPECT_EQ(shellQuoted(""), "''");
}

}  // namespace
}  // namespace nivlet::agent_harness_test
