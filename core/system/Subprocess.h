#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/Bytes.h"
#include "platform/Error.h"

namespace nivlet {

// A child process could not be started: no such file, not executable, or its working
// folder is missing. `code()` is the errno that the start failed with.
class LaunchError : public Error {
public:
    LaunchError(const std::filesystem::path& executable, int code);
    int code() const noexcept { return code_; }

private:
    int code_;
};

// A child printed more on one of its output streams than the call allowed; it was stopped.
class OutputTooLarge : public Error {
public:
    explicit OutputTooLarge(std::size_t limit);
    std::size_t limit() const noexcept { return limit_; }

private:
    std::size_t limit_;
};

namespace Subprocess {

// A child's whole environment, name to value.
using Environment = std::map<std::string, std::string>;

// This process's own environment, to pass on with changes.
Environment inherited();

// The status of a child whose end this process could not learn (another reaper took it).
// Non-zero, so it never reads as success. Each start restores SIGCHLD's default disposition
// when it is ignored, since the kernel then discards every child's status.
inline constexpr std::int32_t unknownStatus = -1;

struct Output {
    // The exit code, or the number of the signal that ended the child; `unknownStatus` when
    // it was lost.
    std::int32_t status = 0;
    Bytes stdout;
    Bytes stderr;
};

// How long a child (and every process of its group) is given to obey SIGTERM after a
// time-out, a cancellation or `RunningPrograms::stopAll()` before it is killed, and how
// long a call then still waits for the output pipes to close.
inline constexpr double terminationGrace = 2.0;

// No bound on what a child may print.
inline constexpr std::size_t unlimitedOutput = SIZE_MAX;

// Runs `executable` (no search of PATH) with `arguments`, without a shell. An absent
// environment or directory is inherited from this process. `input` is written to the
// child's standard input, which is then closed. Blocks until the child has ended and both
// output streams are closed, and returns its status and output; a non-zero status is
// returned, not thrown.
//
// Throws `Cancelled` when `stop` is requested before or during the run, `TimedOut` when
// the run took longer than `timeout` seconds (output is then discarded), `OutputTooLarge`
// when the child printed more than `outputLimit` bytes on its standard output or its
// standard error (it is stopped as on a time-out), `LaunchError` when the child cannot be
// started. A time-out or cancellation sends SIGTERM to the
// child's process group and SIGKILL after `terminationGrace`, so a child or a grandchild
// that ignores SIGTERM or keeps the pipes open cannot hold the call.
Output run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
           const std::optional<Environment>& environment,
           const std::optional<std::filesystem::path>& directory, const Bytes& input,
           double timeout, std::stop_token stop = {}, std::size_t outputLimit = unlimitedOutput);

// As `run`, but every non-empty line of standard output (without its line feed; a
// carriage return stays) goes to `onLine` as it arrives, on the calling thread, and the
// result's `stdout` is empty. An exception thrown by `onLine` stops the child and is
// rethrown once it has ended. `outputLimit` bounds all of standard output, not one line: a
// line is kept whole until its line feed, so it also bounds the memory one line takes.
Output stream(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
              const std::optional<Environment>& environment,
              const std::optional<std::filesystem::path>& directory, const Bytes& input,
              double timeout, const std::function<void(const Bytes&)>& onLine,
              std::stop_token stop = {}, std::size_t outputLimit = unlimitedOutput);

}  // namespace Subprocess

namespace RunningPrograms {

// Sends SIGTERM to every running child (and its process group); returns at once. Each
// call that started one returns normally with the status of a signal-ended child.
void stopAll();

// How many children are running now; for checks in tests.
std::size_t count();

}  // namespace RunningPrograms

}  // namespace nivlet
