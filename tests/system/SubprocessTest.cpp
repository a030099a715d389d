#include "system/Subprocess.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>

#include "system/ScriptFolder.h"

namespace nivlet::subprocess_test {
namespace {

const std::filesystem::path child = NIVLET_TEST_CHILD;
const std::filesystem::path shell = "/bin/sh";

Subprocess::Output runChild(const std::vector<std::string>& arguments, double timeout = 30,
                            const Bytes& input = {}, std::stop_token stop = {}) {
    return Subprocess::run(child, arguments, std::nullopt, std::nullopt, input, timeout, std::move(stop));
}

// Starts a "sleep" or "ignore-term" child on another thread; `ready` is kept once the
// child has set itself up.
std::future<Subprocess::Output> startSleeper(const std::string& mode, std::promise<void>& ready,
                                             std::stop_token stop = {}) {
    return std::async(std::launch::async, [mode, &ready, stop] {
        return Subprocess::stream(child, {mode, "60"}, std::nullopt, std::nullopt, {}, 120,
                                  [&](const Bytes&) { ready.set_value(); }, stop);
    });
}

TEST(SubprocessTest, ReturnsStatusAndBothStreamsWithoutThrowing) {
    auto output = runChild({"exit3"});
    EXPECT_EQ(output.status, 3);
    EXPECT_EQ(toString(output.stdout), "out");
    EXPECT_EQ(toString(output.stderr), "err");
    EXPECT_EQ(RunningPrograms::count(), 0u);
}

// With SIGCHLD ignored the kernel would discard the child's status, and a refused command
// would read as status 0; the run restores the default disposition and reports the real one.
TEST(SubprocessTest, StatusSurvivesAnIgnoredSigchld) {
    struct sigaction saved {};
    ::sigaction(SIGCHLD, nullptr, &saved);
    for (const int flags : {0, SA_NOCLDWAIT}) {
        struct sigaction ignored {};
        ignored.sa_handler = flags ? SIG_DFL : SIG_IGN;
        ignored.sa_flags = flags;
        ::sigaction(SIGCHLD, &ignored, nullptr);
        EXPECT_EQ(Subprocess::run(shell, {"-c", "exit 3"}, std::nullopt, std::nullopt, {}, 30).status, 3) << flags;
        EXPECT_EQ(runChild({"exit3"}).status, 3) << flags;
    }
    ::sigaction(SIGCHLD, &saved, nullptr);
}

TEST(SubprocessTest, LaunchFailuresThrowAndLeaveNoRunningChild) {
    ScriptFolder folder;
    auto notExecutable = folder.write("plain.txt", "text");
    struct Case {
        std::filesystem::path executable;
        std::optional<std::filesystem::path> directory;
        int code;
    } cases[] = {
        {folder.path() / "missing", std::nullopt, ENOENT},
        {notExecutable, std::nullopt, EACCES},
        {shell, folder.path() / "no-such-folder", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable.string());
        try {
            Subprocess::run(c.executable, {"-c", "true"}, std::nullopt, c.directory, {}, 10);
            ADD_FAILURE() << "no launch error";
        } catch (const LaunchError& error) {
            EXPECT_EQ(error.code(), c.code);
        }
        EXPECT_EQ(RunningPrograms::count(), 0u);
    }
}

TEST(SubprocessTest, PassesArgumentsVerbatimEnvironmentWholeAndFolder) {
    ScriptFolder folder;
    auto output = Subprocess::run(shell, {"-c", "printf '%s|' \"$@\"; printf '%s|' \"$ONLY\" \"${HOME-unset}\"; pwd",
                                          "sh", "two words", "$HOME", "'q'", ""},
                                  Subprocess::Environment{{"ONLY", "x=y"}}, folder.path(), {}, 10);
    EXPECT_EQ(output.status, 0);
    auto expectedFolder = std::filesystem::canonical(folder.path()).string();
    EXPECT_EQ(toString(output.stdout), "two words|$HOME|'q'||x=y|unset|" + expectedFolder + "\n");

    setenv("NIVLET_SUBPROCESS_PROBE", "inherited", 1);
    auto inherited = Subprocess::run(shell, {"-c", "printf %s \"$NIVLET_SUBPROCESS_PROBE\"; pwd"}, std::nullopt,
                                     std::nullopt, {}, 10);
    unsetenv("NIVLET_SUBPROCESS_PROBE");
    EXPECT_EQ(toString(inherited.stdout), "inherited" + std::filesystem::current_path().string() + "\n");
}

TEST(SubprocessTest, InputIsWrittenWholeThenClosed) {
    EXPECT_EQ(toString(runChild({"first-read"}).stdout), "eof");

    Bytes large(4 * 1024 * 1024 + 17);
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 31 % 251);
    auto echoed = runChild({"echo"}, 60, large);
    EXPECT_EQ(echoed.status, 0);
    EXPECT_TRUE(echoed.stdout == large);

    // A child that exits without reading its input is no error.
    auto ignored = Subprocess::run(shell, {"-c", "exit 4"}, std::nullopt, std::nullopt, large, 10);
    EXPECT_EQ(ignored.status, 4);
}

TEST(SubprocessTest, BothStreamsBeyondPipeCapacityComeBackWhole) {
    const std::size_t size = 1024 * 1024;
    auto output = runChild({"flood", std::to_string(size)}, 60);
    EXPECT_EQ(output.status, 0);
    EXPECT_EQ(output.stdout, Bytes(size, 'o'));
    EXPECT_EQ(output.stderr, Bytes(size, 'e'));
}

TEST(SubprocessTest, StreamsLinesAsWrittenAndDropsEmptyOnes) {
    std::vector<std::string> lines;
    auto output = Subprocess::stream(child, {"lines"}, std::nullopt, std::nullopt, {}, 30,
                                     [&](const Bytes& line) { lines.push_back(toString(line)); });
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b\r", "c"}));
    EXPECT_TRUE(output.stdout.empty());
    EXPECT_EQ(output.status, 0);

    std::vector<std::string> streamed;
    auto withError = Subprocess::stream(shell, {"-c", "printf 'one\\n\\377\\376 two\\n'; printf oops >&2; exit 2"},
                                        std::nullopt, std::nullopt, {}, 10,
                                        [&](const Bytes& line) { streamed.push_back(toString(line)); });
    EXPECT_EQ(streamed, (std::vector<std::string>{"one", "\xff\xfe two"}));
    EXPECT_EQ(toString(withError.stderr), "oops");
    EXPECT_EQ(withError.status, 2);
}

// A line written in pieces, each its own read, comes out whole, and the next begins after it.
TEST(SubprocessTest, ALineWrittenInPiecesComesOutWhole) {
    std::vector<std::string> lines;
    Subprocess::stream(shell, {"-c", "printf ab; sleep 0.1; printf 'c\\nd'; sleep 0.1; printf 'e\\n\\nf'"}, std::nullopt,
                       std::nullopt, {}, 10, [&](const Bytes& line) { lines.push_back(toString(line)); });
    EXPECT_EQ(lines, (std::vector<std::string>{"abc", "de", "f"}));
}

// Past the output limit on either stream, in either kind of run, the child is stopped (even
// one that would print forever) and the call fails; exactly the limit is still read whole.
TEST(SubprocessTest, OutputPastItsLimitStopsTheChild) {
    constexpr std::size_t limit = 100'000;
    struct Case {
        const char* name;
        std::string script;
        bool streamed;
    };
    const std::vector<Case> cases = {
        {"standard output", "head -c 100001 /dev/zero", false},
        {"standard error", "head -c 100001 /dev/zero >&2", false},
        {"one endless line", "exec cat /dev/zero", true},
        {"many lines", "exec yes", true},
        {"standard error of a streamed run", "exec yes >&2", true},
    };
    for (const Case& c : cases) {
        std::size_t lines = 0;
        const auto call = [&] {
            if (c.streamed)
                Subprocess::stream(shell, {"-c", c.script}, std::nullopt, std::nullopt, {}, 60,
                                   [&](const Bytes&) { ++lines; }, {}, limit);
            else
                Subprocess::run(shell, {"-c", c.script}, std::nullopt, std::nullopt, {}, 60, {}, limit);
        };
        try {
            call();
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const OutputTooLarge& error) {
            EXPECT_EQ(error.limit(), limit) << c.name;
        }
        EXPECT_LE(lines, limit / 2) << c.name;
        EXPECT_EQ(RunningPrograms::count(), 0u) << c.name;
    }
    const Subprocess::Output whole =
        Subprocess::run(shell, {"-c", "head -c 100000 /dev/zero"}, std::nullopt, std::nullopt, {}, 60, {}, limit);
    EXPECT_EQ(whole.stdout.size(), limit);
}

TEST(SubprocessTest, FailingLineCallbackStopsTheChildAndIsRethrown) {
    EXPECT_THROW(Subprocess::stream(shell, {"-c", "echo first; exec sleep 30"}, std::nullopt, std::nullopt, {}, 60,
                                    [](const Bytes&) { throw std::runtime_error("bad line"); }),
                 std::runtime_error);
    EXPECT_EQ(RunningPrograms::count(), 0u);
}

// Every way a run can outlive its time: each must end with TimedOut and leave nothing
// running, however the child treats SIGTERM and whoever holds its output.
TEST(SubprocessTest, TimeOutEndsTheRunWhateverTheChildDoes) {
    const std::vector<std::vector<std::string>> children = {
        {"sleep", "60"},
        {"ignore-term", "60"},
        {"grandchild", "plain"},
        {"grandchild", "ignore-term"},
        {"grandchild", "setsid"},
    };
    for (const auto& arguments : children) {
        SCOPED_TRACE(arguments[0] + " " + arguments[1]);
        EXPECT_THROW(runChild(arguments, 0.5), TimedOut);
        EXPECT_EQ(RunningPrograms::count(), 0u);
    }
}

TEST(SubprocessTest, CancellationBeforeTheCallStartsNothing) {
    std::stop_source source;
    source.request_stop();
    ScriptFolder folder;
    auto marker = folder.path() / "started";
    EXPECT_THROW(Subprocess::run(shell, {"-c", "touch \"$1\"", "sh", marker.string()}, std::nullopt, std::nullopt,
                                 {}, 10, source.get_token()),
                 Cancelled);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(SubprocessTest, CancellationDuringTheRunStopsTheChild) {
    for (const char* mode : {"sleep", "ignore-term"}) {
        SCOPED_TRACE(mode);
        std::stop_source source;
        std::promise<void> ready;
        auto call = startSleeper(mode, ready, source.get_token());
        ready.get_future().wait();
        source.request_stop();
        EXPECT_THROW(call.get(), Cancelled);
        EXPECT_EQ(RunningPrograms::count(), 0u);
    }
}

TEST(SubprocessTest, StopAllTerminatesEveryChildAndTheirCallsReturn) {
    RunningPrograms::stopAll();  // nothing running: nothing happens

    std::promise<void> firstReady, secondReady;
    auto first = startSleeper("sleep", firstReady);
    auto second = startSleeper("ignore-term", secondReady);
    firstReady.get_future().wait();
    secondReady.get_future().wait();
    RunningPrograms::stopAll();
    EXPECT_EQ(first.get().status, SIGTERM);
    EXPECT_EQ(second.get().status, SIGKILL);  // it ignored the request and was killed after the grace
    EXPECT_EQ(RunningPrograms::count(), 0u);
}

}  // namespace
}  // namespace nivlet::subprocess_test
