#pragma once

// What one run of a program cost: its own CPU time, from wait4's report on that child alone, and
// its peak resident memory, from the high-water mark of the child's own memory (VmHWM), read while
// it runs. wait4's peak would not do: the kernel carries the spawning process's peak across exec
// into the child's figure. The mark is read every few milliseconds, so a rise in the child's last
// moments can go unseen; a run that grows for longer cannot.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace nivlet::test {

struct ChildUsage {
    int status = 0;           // the exit code, or 128 + the signal that ended it
    double cpuSeconds = 0;    // user and system
    double peakMegabytes = 0;  // 0 when the mark could not be read
};

// Runs `program` with `arguments`, its standard output and error sent to /dev/null; nothing when
// it cannot be started. A child whose mark passes `killAboveMegabytes` is killed (SIGKILL), so
// that a run gone wrong cannot take the machine's memory.
inline std::optional<ChildUsage> runMeasured(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                             std::optional<double> killAboveMegabytes = std::nullopt) {
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;

    int status = 0;
    rusage usage{};
    double peakKilobytes = 0;
    const std::string statusFile = "/proc/" + std::to_string(child) + "/status";
    while (true) {
        const pid_t waited = wait4(child, &status, WNOHANG, &usage);
        if (waited == child) break;
        if (waited < 0 && errno != EINTR) return std::nullopt;
        std::ifstream in(statusFile);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmHWM:", 0) == 0) peakKilobytes = std::max(peakKilobytes, std::atof(line.c_str() + 6));
        if (killAboveMegabytes && peakKilobytes > *killAboveMegabytes * 1024) ::kill(child, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto seconds = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return ChildUsage{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                      seconds(usage.ru_utime) + seconds(usage.ru_stime), peakKilobytes / 1024};
}

}  // namespace nivlet::test
