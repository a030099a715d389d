#pragma once

// How the import benchmarks time their own work and the outside commands beside it: wall and
// CPU seconds, a Debian command run without a shell, and the process's peak memory. CPU seconds
// (ours: every thread of this process; a command's: the child's) compare the work done even
// when other programs share the machine and stretch the wall clock.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "system/Subprocess.h"

namespace nivlet::bench {

struct Timing {
    double wall = 0;
    double cpu = 0;

    Timing& operator+=(const Timing& other) {
        wall += other.wall;
        cpu += other.cpu;
        return *this;
    }
};

inline double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Wall and CPU time of this process since it was made.
class Stopwatch {
public:
    Timing elapsed() const {
        return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count(),
                cpuSeconds(RUSAGE_SELF) - cpu_};
    }

private:
    std::chrono::steady_clock::time_point wall_ = std::chrono::steady_clock::now();
    double cpu_ = cpuSeconds(RUSAGE_SELF);
};

inline std::filesystem::path commandPath(const std::string& command) { return "/usr/bin/" + command; }

inline bool installed(const std::string& command) { return std::filesystem::exists(commandPath(command)); }

// One run of `command` (from /usr/bin), its start included; nothing when it fails.
inline std::optional<Timing> commandTiming(const std::string& command, const std::vector<std::string>& arguments,
                                           const std::optional<Subprocess::Environment>& environment = std::nullopt) {
    const Stopwatch wall;
    const double childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
    try {
        if (Subprocess::run(commandPath(command), arguments, environment, std::nullopt, {}, 3600).status != 0)
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return Timing{wall.elapsed().wall, cpuSeconds(RUSAGE_CHILDREN) - childrenBefore};
}

// One run of `command` for each of `files`, with the arguments `argumentsFor(file)`; nothing
// when one run fails.
template <class Files, class ArgumentsFor>
std::optional<Timing> commandTimingEach(const std::string& command, const Files& files, ArgumentsFor argumentsFor) {
    Timing total;
    for (const auto& file : files) {
        const auto took = commandTiming(command, argumentsFor(file));
        if (!took) return std::nullopt;
        total += *took;
    }
    return total;
}

// Our time over the anchor's, by the wall clock and by CPU time, as `ratio_NAME` and
// `cpu_ratio_NAME`; left out when the anchor did not run.
inline void setRatios(benchmark::State& state, const std::string& name, const Timing& ours, const Timing& anchor) {
    if (anchor.wall <= 0) return;
    state.counters["ratio_" + name] = ours.wall / anchor.wall;
    if (anchor.cpu > 0) state.counters["cpu_ratio_" + name] = ours.cpu / anchor.cpu;
}

// CPU seconds and peak memory of one run of `program`, as GNU time reports them for that child
// alone (into the file `report`): a child's own rusage would also count the resident size of the
// process that spawned it (the benchmark's), which the kernel carries across exec. Nothing when
// a run fails.
// The peak covers the children the program waited for (the import's reader process).
struct ChildCost {
    double cpuSeconds = 0;
    double peakMegabytes = 0;
    int status = 0;                 // the program's exit status
    std::string standardOutput;
};
// Whatever the program's exit status; nothing when it cannot be run or measured.
inline std::optional<ChildCost> measuredOutcome(const std::filesystem::path& program, std::vector<std::string> arguments,
                                                const std::filesystem::path& report) {
    // Quiet: a status other than 0 would add a line before the figures.
    arguments.insert(arguments.begin(), {"-q", "-f", "%U %S %M", "-o", report.string(), program.string()});
    Subprocess::Output output;
    try {
        output = Subprocess::run(commandPath("time"), arguments, std::nullopt, std::nullopt, {}, 3600);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    double user = 0, system = 0, kilobytes = 0;
    std::ifstream in(report);
    if (!(in >> user >> system >> kilobytes)) return std::nullopt;
    return ChildCost{user + system, kilobytes / 1024, output.status,
                     std::string(output.stdout.begin(), output.stdout.end())};
}
inline std::optional<ChildCost> measuredRun(const std::filesystem::path& program, std::vector<std::string> arguments,
                                            const std::filesystem::path& report) {
    auto cost = measuredOutcome(program, std::move(arguments), report);
    if (!cost || cost->status != 0) return std::nullopt;
    return cost;
}

// The process's high-water mark of resident memory, in megabytes.
inline double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

}  // namespace nivlet::bench
