#pragma once

// How the import benchmarks time their own work and the outside commands beside it: the wall
// clock, a Debian command run without a shell, and the process's peak memory.

#include <sys/resource.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "system/Subprocess.h"

namespace nivlet::bench {

inline double secondsSince(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

inline std::filesystem::path commandPath(const std::string& command) { return "/usr/bin/" + command; }

inline bool installed(const std::string& command) { return std::filesystem::exists(commandPath(command)); }

// Wall seconds of one run of `command` (from /usr/bin), its start included; -1 when it fails.
inline double commandSeconds(const std::string& command, const std::vector<std::string>& arguments,
                             const std::optional<Subprocess::Environment>& environment = std::nullopt) {
    const auto start = std::chrono::steady_clock::now();
    try {
        if (Subprocess::run(commandPath(command), arguments, environment, std::nullopt, {}, 3600).status != 0)
            return -1;
    } catch (const std::exception&) {
        return -1;
    }
    return secondsSince(start);
}

// The process's high-water mark of resident memory, in megabytes.
inline double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

}  // namespace nivlet::bench
