#pragma once

// The peak resident memory of work done in a child process of its own (fork, or fork and exec),
// so that each measure starts from a fresh heap and no earlier measure's high-water mark hides
// it: the kernel's ru_maxrss of the child, read by wait4.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace nivlet::bench {

struct ChildRun {
    int status = -1;      // the exit status, -1 when it did not exit by itself
    double peakMB = 0;    // the child's peak resident memory
};

inline ChildRun waitedFor(pid_t child) {
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return {};
    return ChildRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// `work` run in a forked child, which exits 0 after it.
inline ChildRun inChild(const std::function<void()>& work) {
    const pid_t child = fork();
    if (child == 0) {
        work();
        _exit(0);
    }
    return waitedFor(child);
}

// The program run with the arguments, its output streams sent to /dev/null.
inline ChildRun commandInChild(const std::string& program, const std::vector<std::string>& arguments) {
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return waitedFor(child);
}

}  // namespace nivlet::bench
