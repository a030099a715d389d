#pragma once

// What one run of a program cost: its own CPU time and its peak resident memory, read from
// wait4's report on that child alone (RUSAGE_CHILDREN would mix in every earlier child). The
// peak is an upper bound: the kernel carries the spawning process's resident size across exec
// into the child's figure, so it is at least this process's peak so far.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace nivlet::test {

struct ChildUsage {
    int status = 0;           // the exit code, or 128 + the signal that ended it
    double cpuSeconds = 0;    // user and system
    double peakMegabytes = 0;
};

// Runs `program` with `arguments`, its standard output and error sent to /dev/null; nothing when
// it cannot be started.
inline std::optional<ChildUsage> runMeasured(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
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
    pid_t waited;
    do {
        waited = wait4(child, &status, 0, &usage);
    } while (waited < 0 && errno == EINTR);
    if (waited != child) return std::nullopt;
    const auto seconds = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return ChildUsage{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                      seconds(usage.ru_utime) + seconds(usage.ru_stime), double(usage.ru_maxrss) / 1024};
}

}  // namespace nivlet::test
