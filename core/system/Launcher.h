#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nivlet::Launcher {

// How a started program ended: its exit status, or the signal that ended it.
struct Exit {
    bool bySignal = false;
    int number = 0;

    // Ended of itself with status 0 (an app that finds another copy serving its library).
    bool clean() const { return !bySignal && number == 0; }
    // "exit status 1", or "signal 9".
    std::string text() const;
};

// A started program, watched until it ends.
class Started {
public:
    // Its exit once it has ended; waits up to `time` for that while it runs.
    std::optional<Exit> waitForExit(std::chrono::milliseconds time);
    // Told by whoever reaps the program.
    void ended(Exit exit);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Exit> exit_;
};

// Stands in for the macOS application launcher: starts `nivlet-app` from the folder
// of the running program with the launcher's arguments ("-g" and a bundle path, or "-g",
// "-b" and a bundle identifier). The app runs detached in a session of its own with
// stdin, stdout and stderr on /dev/null, so nothing it prints can reach the agent's
// protocol stream on the bridge's stdout. It is not waited for; its exit is reaped in
// the background and told to the returned watch. Nothing when it could not be started.
std::shared_ptr<Started> open(const std::vector<std::string>& arguments);

// The program `open` starts, or nothing when the running program's folder is unknown.
std::optional<std::filesystem::path> appExecutable();

// Starts `executable` as `open` does.
std::shared_ptr<Started> start(const std::filesystem::path& executable, const std::vector<std::string>& arguments);

}  // namespace nivlet::Launcher
