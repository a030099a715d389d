#include <gtest/gtest.h>
#include <signal.h>

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "WaitingLine.h"
#include "support/CommandLineRun.h"
#include "support/LoopbackHTTPServer.h"
#include "system/ScriptFolder.h"

namespace nivlet::model_command_line_test {
namespace {

using test::CommandLineOptions;
using test::CommandLineRun;

// The fake claude whose pid is in `pidFile` has stopped with the command (one still running is
// killed, so the test leaves nothing behind).
void expectStopped(const std::filesystem::path& pidFile) {
    std::ifstream in(pidFile);
    pid_t started = 0;
    ASSERT_TRUE(in >> started);
    const bool stillRunning = ::kill(started, 0) == 0;
    if (stillRunning) ::kill(started, SIGKILL);
    EXPECT_FALSE(stillRunning) << "claude (" << started << ") outlived the command";
}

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

    expectStopped(pidFile);
}

// SIGTERM (kill, timeout) and SIGHUP (a closed terminal) end the command as Ctrl-C does: the
// claude it started is stopped, not left running under init, the run's private folder (which
// holds the tool server's token) is removed, and the command ends by the signal it got.
TEST_F(ModelCommandLine, TerminationAndHangUpStopTheModelToolAndRemoveItsRunFolder) {
    const std::filesystem::path runtime = home.path() / "runtime";
    std::filesystem::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    const std::filesystem::path pidFile = home.path() / "claude.pid";
    const std::filesystem::path placeFile = home.path() / "claude.place";
    const auto waiting = claude("hung", "pwd > '" + placeFile.string() + "'\necho $$ > '" + pidFile.string() +
                                            ".part' && mv '" + pidFile.string() + ".part' '" + pidFile.string() +
                                            "'\nexec sleep 120");
    const std::filesystem::path library = home.path() / "library";
    std::ofstream(home.path() / "Tides.txt") << "The moon pulls the sea twice a day.\n";
    ASSERT_EQ(test::runCommandLine(test::builtProgram("nivlet-library"),
                                   {"--library", library.string(), "import", (home.path() / "Tides.txt").string()})
                  .status,
              0);

    struct Case {
        std::string program;
        std::vector<std::string> words;
    };
    const std::vector<Case> programs{
        {"nivlet-ask", {"--engine", "claude", "--cli", waiting.string(), "Why", "tides?"}},
        {"nivlet-library",
         {"--library", library.string(), "ask", "--engine", "claude", "--cli", waiting.string(), "Tides", "What", "pulls",
          "the", "sea?"}},
    };
    for (const Case& c : programs) {
        for (const int signal : {SIGTERM, SIGHUP}) {
            SCOPED_TRACE(c.program + " " + strsignal(signal));
            std::filesystem::remove(pidFile);
            CommandLineOptions options;
            options.environment = {{"HOME", home.path().string()},
                                   {"SHELL", "/bin/sh"},
                                   {"PATH", "/usr/bin:/bin"},
                                   {"XDG_RUNTIME_DIR", runtime.string()},
                                   {"LC_ALL", "C.UTF-8"}};
            options.interrupt = signal;
            options.interruptWhen = [&](const std::string&) { return std::filesystem::exists(pidFile); };
            const auto run = test::runCommandLine(test::builtProgram(c.program), c.words, options);
            EXPECT_EQ(run.status, 128 + signal) << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, "");

            expectStopped(pidFile);
            std::string place;
            ASSERT_TRUE(std::getline(std::ifstream(placeFile), place));
            const std::filesystem::path runFolder = std::filesystem::path(place).parent_path();
            EXPECT_TRUE(runFolder.string().starts_with(runtime.string())) << place;
            EXPECT_FALSE(std::filesystem::exists(runFolder)) << "the run folder was left behind";
            std::filesystem::remove_all(runFolder);
        }
    }
}

// A model that keeps quiet leaves a line on the terminal saying since when the command has
// waited, taken back before the answer is printed. Where standard error is no terminal, nothing
// of it is written.
TEST_F(ModelCommandLine, AWaitForAQuietModelIsShownOnATerminal) {
    const std::filesystem::path go = home.path() / "go";
    const auto quiet = claude("quiet",
                              "if [ \"$1\" = auth ]; then echo '{\"loggedIn\":false}'; exit 0; fi\n"
                              "while [ ! -e '" + go.string() + "' ]; do sleep 0.1; done\n"
                              R"(echo '{"type":"result","subtype":"success","is_error":false,"result":"{}",)"
                              R"("structured_output":{"answer":"two"},"stop_reason":"end_turn"}')");
    CommandLineOptions terminal;
    terminal.environment = {{"HOME", home.path().string()}, {"SHELL", "/bin/sh"}, {"PATH", "/usr/bin:/bin"}};
    terminal.errorOnTerminal = true;
    terminal.timeout = 120;  // where no line shows, the model never answers
    // The model answers once the line has shown.
    terminal.interruptWhenError = [&](const std::string& err) {
        if (err.find("waiting for the model") != std::string::npos) std::ofstream(go).put('\n');
        return false;
    };
    const std::vector<std::string> words{"--engine", "claude", "--cli", quiet.string(), "Why", "tides?"};
    const auto shown = test::runCommandLine(test::builtProgram("nivlet-ask"), words, terminal);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, "{\n  \"answer\": \"two\"\n}\n");
    const std::regex waited("(\rwaiting for the model since [0-2][0-9]:[0-5][0-9]:[0-5][0-9] \\([0-9]+ s\\)\x1B\\[K)+"
                            "\r\x1B\\[K");
    EXPECT_TRUE(std::regex_match(shown.err, waited)) << shown.err;

    std::filesystem::remove(go);
    CommandLineOptions piped = terminal;
    piped.errorOnTerminal = false;
    piped.interruptWhenError = nullptr;
    // The model answers after long enough for the line to have shown, were it shown here.
    const auto started = std::chrono::steady_clock::now();
    piped.interruptWhen = [&](const std::string&) {
        if (std::chrono::steady_clock::now() - started > 2 * tools::WaitingLine::quiet) std::ofstream(go).put('\n');
        return false;
    };
    const auto plain = test::runCommandLine(test::builtProgram("nivlet-ask"), words, piped);
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, shown.out);
    EXPECT_EQ(plain.err, "");
}

}  // namespace
}  // namespace nivlet::model_command_line_test
