#include "system/Launcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "system/ScriptFolder.h"

namespace nivlet::launcher_test {
namespace {

// The app the launcher starts runs detached: in a session of its own (so the agent's
// terminal and process group do not reach it) with its standard streams on /dev/null (so
// nothing it prints reaches the protocol stream on the bridge's stdout), and it gets the
// launcher's arguments.
TEST(LauncherTest, StartsTheAppDetachedWithItsStreamsOnDevNull) {
    ScriptFolder folder;
    const auto report = folder.path() / "report";
    const std::string file = report.string();
    const auto app = folder.script(
        "app", "ids=$(cut -d ' ' -f 5,6 /proc/$$/stat); in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1); "
               "err=$(readlink /proc/$$/fd/2); printf '%s\\n' \"$$\" \"$ids\" \"$in\" \"$out\" \"$err\" \"$*\" > '" +
                   file + ".part'; mv '" + file + ".part' '" + file + "'; echo 'printed by the app'");
    ASSERT_TRUE(Launcher::start(app, {"-g", "-b", "app.nivlet.Nivlet"}));

    for (int i = 0; i < 500 && !std::filesystem::exists(report); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(report);
    std::string pid, groupAndSession, input, output, error, arguments;
    ASSERT_TRUE(std::getline(in, pid));
    std::getline(in, groupAndSession);
    std::getline(in, input);
    std::getline(in, output);
    std::getline(in, error);
    std::getline(in, arguments);
    EXPECT_EQ(groupAndSession, pid + " " + pid);  // leader of its own group and session
    EXPECT_NE(groupAndSession, std::to_string(::getpgrp()) + " " + std::to_string(::getsid(0)));
    EXPECT_EQ(input, "/dev/null");
    EXPECT_EQ(output, "/dev/null");
    EXPECT_EQ(error, "/dev/null");
    EXPECT_EQ(arguments, "-g -b app.nivlet.Nivlet");

    EXPECT_FALSE(Launcher::start(folder.path() / "missing", {"-g"}));
}

// The launcher reaps the app it started and tells its watch how it ended, so the bridge
// need not wait out its deadline for an app that will never serve.
TEST(LauncherTest, TheWatchTellsHowTheAppEnded) {
    ScriptFolder folder;
    const struct {
        std::string body;
        bool bySignal;
        int number;
        std::string text;
    } cases[] = {
        {"exit 3", false, 3, "exit status 3"},
        {"exit 0", false, 0, "exit status 0"},
        {"kill -9 $$", true, 9, "signal 9"},
    };
    for (const auto& c : cases) {
        const std::shared_ptr<Launcher::Started> started = Launcher::start(folder.script("app", c.body), {"-g"});
        ASSERT_TRUE(started) << c.body;
        std::optional<Launcher::Exit> exit;
        while (!exit) exit = started->waitForExit(std::chrono::milliseconds(100));
        EXPECT_EQ(exit->bySignal, c.bySignal) << c.body;
        EXPECT_EQ(exit->number, c.number) << c.body;
        EXPECT_EQ(exit->clean(), c.number == 0 && !c.bySignal) << c.body;
        EXPECT_EQ(exit->text(), c.text) << c.body;
    }
}

}  // namespace
}  // namespace nivlet::launcher_test
