#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/CommandLineRun.h"
#include "support/LoopbackHTTPServer.h"
#include "system/ScriptFolder.h"

namespace nivlet::model_command_line_test {
namespace {

using test::CommandLineOptions;
using test::CommandLineRun;

// nivlet-ask with a home of the test's own, a login shell whose profile sets PATH afresh, and
// PATH as given.
struct ModelCommandLine : ::testing::Test {
    ScriptFolder home;

    CommandLineRun ask(const std::vector<std::string>& words, const std::string& path,
                       std::optional<std::string> key = std::nullopt) {
        CommandLineOptions options;
        options.environment = {{"HOME", home.path().string()},  {"SHELL", "/bin/sh"},
                               {"PATH", path},                   {"ANTHROPIC_API_KEY", key},
                               {"NPM_CONFIG_PREFIX", std::nullopt}, {"XDG_RUNTIME_DIR", std::nullopt}};
        return test::runCommandLine(test::builtProgram("nivlet-ask"), words, options);
    }

    // A `claude` that gives its version and answers every request by running `answer`.
    std::filesystem::path claude(const std::string& folder, const std::string& answer) {
        return home.script(folder + "/claude", "if [ \"$1\" = --version ]; then echo '2.1.0 (Claude Code)'; exit 0; fi\n"
                                               "cat >/dev/null\n" + answer);
    }
};

// The failure is said once, in the reader's words; the detail only where it says more, in
// plain words; and where the words point at the app's settings, what to do here instead.
TEST_F(ModelCommandLine, FailuresAreSaidOnceInPlainWords) {
    const auto unkeyed = ask({"Why", "tides?"}, "/usr/bin:/bin");
    EXPECT_EQ(unkeyed.status, 1);
    EXPECT_EQ(unkeyed.out, "");
    EXPECT_EQ(unkeyed.err, "nivlet-ask: Connect a model in Settings\n"
                           "Put an Anthropic API key in ANTHROPIC_API_KEY, or use --engine claude or --engine codex\n");

    const std::string refusal = R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})";
    test::LoopbackHTTPServer api([&](const test::LoopbackHTTPServer::Request&, std::size_t) {
        return test::LoopbackHTTPServer::Reply{test::LoopbackHTTPServer::response(401, refusal)};
    });
    const auto refused = ask({"--api-base", api.base(), "Why", "tides?"}, "/usr/bin:/bin", "sk-ant-not-a-key");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "nivlet-ask: The connection was refused. Check it in Settings\n"
                           "HTTP 401: invalid x-api-key\n"
                           "Check the API key in ANTHROPIC_API_KEY\n");

    const auto crashed = claude("crash", "echo 'unexpected crash' >&2; exit 2");
    const auto broken = ask({"--engine", "claude", "--cli", crashed.string(), "Why", "tides?"}, "/usr/bin:/bin");
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.err, "nivlet-ask: The model call failed\nClaude Code: unexpected crash\n");

    const auto none = ask({"--engine", "codex", "Why", "tides?"}, "/usr/bin:/bin");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "nivlet-ask: No codex tool found; give its path with --cli\n");
}

// A claude on this process's PATH is found, though the login shell's profile sets a PATH
// without its folder.
TEST_F(ModelCommandLine, FindsTheClaudeOnItsOwnPath) {
    const auto installed =
        claude("npm/bin",
               R"(echo '{"type":"result","is_error":true,"api_error_status":null,"result":"Not logged in · Please run /login"}'; exit 1)");
    const auto found = ask({"--engine", "claude", "Why", "tides?"}, installed.parent_path().string() + ":/usr/bin:/bin");
    EXPECT_EQ(found.status, 1);
    EXPECT_EQ(found.err, "nivlet-ask: Claude Code is not signed in. Run it once in a terminal\n")
        << "found, asked, and its failure said without its case name";

    const auto missing = ask({"--engine", "claude", "Why", "tides?"}, "/usr/bin:/bin");
    EXPECT_EQ(missing.err, "nivlet-ask: No claude tool found; give its path with --cli\n");
}

// Ctrl-C while claude works: claude runs in a process group of its own, out of the terminal's
// reach, so nivlet-ask stops it before ending as interrupted, and says no failure for it.
TEST_F(ModelCommandLine, CtrlCStopsTheModelToolItStarted) {
    const std::filesystem::path pidFile = home.path() / "claude.pid";
    const auto waiting = claude("slow", "echo $$ > '" + pidFile.string() + ".part' && mv '" + pidFile.string() +
                                            ".part' '" + pidFile.string() + "'\nexec sleep 120");
    CommandLineOptions ctrlC;
    ctrlC.environment = {{"HOME", home.path().string()}, {"SHELL", "/bin/sh"}, {"PATH", "/usr/bin:/bin"}};
    ctrlC.interruptWhen = [&](const std::string&) { return std::filesystem::exists(pidFile); };
    const auto run = test::runCommandLine(test::builtProgram("nivlet-ask"),
                                          {"--engine", "claude", "--cli", waiting.string(), "Why", "tides?"}, ctrlC);
    EXPECT_EQ(run.status, 128 + SIGINT);
    EXPECT_EQ(run.err, "");

    std::ifstream in(pidFile);
    pid_t started = 0;
    ASSERT_TRUE(in >> started);
    const bool stillRunning = ::kill(started, 0) == 0;
    if (stillRunning) ::kill(started, SIGKILL);
    EXPECT_FALSE(stillRunning) << "claude (" << started << ") outlived the interrupted nivlet-ask";
}

}  // namespace
}  // namespace nivlet::model_command_line_test
