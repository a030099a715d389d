#include "system/Subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/FileDescriptor.h"

extern char** environ;

namespace nivlet {

LaunchError::LaunchError(const std::filesystem::path& executable, int code)
    : Error("The program " + executable.string() + " could not be started: " + std::strerror(code)),
      code_(code) {}

namespace {

using SteadyClock = std::chrono::steady_clock;

// Through the system calls: glibc's wrappers are declared without C linkage in C++.
int openProcess(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
void signalProcess(int process, int signal) { ::syscall(SYS_pidfd_send_signal, process, signal, nullptr, 0); }

using Fd = FileDescriptor;  // short, for the many pipe ends below

// A child as the registry sees it: `stopAll` only asks; the call that runs the child
// does the signalling, so signals and reaping never race.
struct RunningChild {
    Fd wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    std::atomic<bool> stopRequested{false};

    void wakeUp() const {
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake.get(), &one, sizeof one);
    }
};

struct Programs {
    std::mutex lock;
    std::map<const RunningChild*, std::shared_ptr<RunningChild>> running;
};

Programs& programs() {
    static auto* registry = new Programs;  // process-wide, never destroyed
    return *registry;
}

void addRunning(const std::shared_ptr<RunningChild>& child) {
    std::lock_guard guard(programs().lock);
    programs().running.emplace(child.get(), child);
}

void removeRunning(const RunningChild* child) {
    std::lock_guard guard(programs().lock);
    programs().running.erase(child);
}

// A write to the input of a child that has exited must fail with EPIPE, not end us.
void ignoreBrokenPipes() {
    static const bool done = [] {
        struct sigaction current {};
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            ::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)done;
}

// With SIGCHLD ignored the kernel discards a child's status at its end, and a refused
// command would read as done. The default disposition is restored before each start (a
// host may have set it since); a status lost all the same is `unknownStatus`.
void keepChildStatuses() {
    struct sigaction current {};
    if (::sigaction(SIGCHLD, nullptr, &current) != 0) return;
    const bool discarded = current.sa_handler == SIG_IGN || (current.sa_flags & SA_NOCLDWAIT) != 0;
    if (!discarded) return;
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(SIGCHLD, &standard, nullptr);
}

// A pipe whose ends are close-on-exec (so a child started at the same time by another
// thread cannot keep them open) and never take the numbers 0 to 2.
std::pair<Fd, Fd> makePipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw Error(std::string("Could not create a pipe: ") + std::strerror(errno));
    Fd read(ends[0]), write(ends[1]);
    for (Fd* end : {&read, &write}) {
        if (end->get() <= 2) {
            int moved = ::fcntl(end->get(), F_DUPFD_CLOEXEC, 3);
            if (moved < 0) throw Error(std::string("Could not create a pipe: ") + std::strerror(errno));
            *end = Fd(moved);
        }
    }
    return {std::move(read), std::move(write)};
}

void setNonBlocking(const Fd& fd) { ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK); }

class SpawnSettings {
public:
    SpawnSettings() {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~SpawnSettings() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// Splits standard output into lines for `stream`; nothing but the line feed is special.
class LineSplitter {
public:
    explicit LineSplitter(const std::function<void(const Bytes&)>& onLine) : onLine_(onLine) {}

    void add(const std::uint8_t* bytes, std::size_t count) {
        carry_.insert(carry_.end(), bytes, bytes + count);
        auto start = carry_.begin();
        for (;;) {
            auto feed = std::find(start, carry_.end(), std::uint8_t{'\n'});
            if (feed == carry_.end()) break;
            if (feed != start) onLine_(Bytes(start, feed));
            start = feed + 1;
        }
        carry_.erase(carry_.begin(), start);
    }

    void finish() {
        if (!carry_.empty()) onLine_(std::exchange(carry_, {}));
    }

private:
    const std::function<void(const Bytes&)>& onLine_;
    Bytes carry_;
};

Subprocess::Output execute(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                           const std::optional<Subprocess::Environment>& environment,
                           const std::optional<std::filesystem::path>& directory, const Bytes& input,
                           double timeout, const std::function<void(const Bytes&)>* onLine,
                           std::stop_token stop) {
    if (stop.stop_requested()) throw Cancelled();
    ignoreBrokenPipes();
    keepChildStatuses();

    auto [inputRead, inputWrite] = makePipe();
    auto [outputRead, outputWrite] = makePipe();
    auto [errorRead, errorWrite] = makePipe();

    auto child = std::make_shared<RunningChild>();
    if (!child->wake.open()) throw Error(std::string("Could not create an event: ") + std::strerror(errno));
    std::stop_callback onCancel(stop, [&child] { child->wakeUp(); });

    SpawnSettings spawn;
    ::posix_spawn_file_actions_adddup2(&spawn.actions, inputRead.get(), 0);
    ::posix_spawn_file_actions_adddup2(&spawn.actions, outputWrite.get(), 1);
    ::posix_spawn_file_actions_adddup2(&spawn.actions, errorWrite.get(), 2);
    if (directory) ::posix_spawn_file_actions_addchdir_np(&spawn.actions, directory->c_str());
    // Its own process group, so a time-out reaches the grandchildren too; default signal
    // dispositions and an empty mask, whatever this process ignores or blocks.
    sigset_t none, all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    ::posix_spawnattr_setpgroup(&spawn.attributes, 0);
    ::posix_spawnattr_setsigmask(&spawn.attributes, &none);
    ::posix_spawnattr_setsigdefault(&spawn.attributes, &all);
    ::posix_spawnattr_setflags(&spawn.attributes,
                               POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argumentStore;
    argumentStore.reserve(arguments.size() + 1);
    argumentStore.push_back(executable.string());
    argumentStore.insert(argumentStore.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : argumentStore) argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::vector<std::string> environmentStore;
    std::vector<char*> envp;
    if (environment) {
        for (const auto& [name, value] : *environment) environmentStore.push_back(name + "=" + value);
        for (auto& entry : environmentStore) envp.push_back(entry.data());
        envp.push_back(nullptr);
    }

    addRunning(child);
    pid_t pid = 0;
    int failure = ::posix_spawn(&pid, executable.c_str(), &spawn.actions, &spawn.attributes, argv.data(),
                                environment ? envp.data() : environ);
    if (failure != 0) {
        removeRunning(child.get());
        throw LaunchError(executable, failure);
    }
    Fd process(openProcess(pid));
    if (!process.open()) {
        int code = errno;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        removeRunning(child.get());
        throw LaunchError(executable, code);
    }

    inputRead.reset();
    outputWrite.reset();
    errorWrite.reset();
    setNonBlocking(outputRead);
    setNonBlocking(errorRead);
    setNonBlocking(inputWrite);
    std::size_t written = 0;
    if (input.empty()) inputWrite.reset();

    Subprocess::Output output;
    std::optional<LineSplitter> lines;
    if (onLine) lines.emplace(*onLine);

    bool exited = false;
    bool cancelled = false;
    bool timedOut = false;
    bool terminating = false;
    std::exception_ptr callbackError;
    const auto deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                             std::chrono::duration<double>(std::max(timeout, 0.0)));
    const auto grace = std::chrono::duration_cast<SteadyClock::duration>(
        std::chrono::duration<double>(Subprocess::terminationGrace));
    std::optional<SteadyClock::time_point> killAt, abandonAt;

    auto signalGroup = [&](int signal) {
        if (!exited) signalProcess(process.get(), signal);
        ::kill(-pid, signal);
    };
    auto terminate = [&] {
        if (terminating) return;
        terminating = true;
        signalGroup(SIGTERM);
        killAt = SteadyClock::now() + grace;
    };

    auto drain = [&](Fd& fd, Bytes* collected) {
        std::uint8_t buffer[65536];
        for (;;) {
            ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
            if (count > 0) {
                if (collected) {
                    collected->insert(collected->end(), buffer, buffer + count);
                } else if (lines && !callbackError) {
                    try {
                        lines->add(buffer, static_cast<std::size_t>(count));
                    } catch (...) {
                        callbackError = std::current_exception();
                        terminate();
                    }
                }
                continue;
            }
            if (count < 0 && errno == EINTR) continue;
            if (count < 0 && errno == EAGAIN) return;
            fd.reset();  // end of file, or an error that ends the stream all the same
            if (!collected && lines && !callbackError) {
                try {
                    lines->finish();
                } catch (...) {
                    callbackError = std::current_exception();
                    terminate();
                }
            }
            return;
        }
    };

    while (!(exited && !outputRead.open() && !errorRead.open())) {
        auto now = SteadyClock::now();
        if (stop.stop_requested() && !cancelled) {
            cancelled = true;
            terminate();
        }
        if (child->stopRequested.exchange(false)) terminate();
        if (now >= deadline && !timedOut && !cancelled) {
            // The child ran too long, or it ended but something it started still holds
            // its output open.
            timedOut = true;
            terminate();
        }
        if (killAt && now >= *killAt) {
            killAt.reset();
            signalGroup(SIGKILL);
            abandonAt = now + grace;
        }
        if (abandonAt && now >= *abandonAt) {
            // Whatever still holds the pipes has left the group; stop waiting for it.
            outputRead.reset();
            errorRead.reset();
            inputWrite.reset();
            abandonAt.reset();
            if (exited) break;
        }

        pollfd fds[5];
        int count = 0;
        int outputSlot = -1, errorSlot = -1, inputSlot = -1, processSlot = -1;
        fds[count] = {child->wake.get(), POLLIN, 0};
        const int wakeSlot = count++;
        if (outputRead.open()) fds[outputSlot = count++] = {outputRead.get(), POLLIN, 0};
        if (errorRead.open()) fds[errorSlot = count++] = {errorRead.get(), POLLIN, 0};
        if (inputWrite.open()) fds[inputSlot = count++] = {inputWrite.get(), POLLOUT, 0};
        if (!exited) fds[processSlot = count++] = {process.get(), POLLIN, 0};

        std::optional<SteadyClock::time_point> next;
        if (!timedOut && !cancelled) next = deadline;
        for (const auto& when : {killAt, abandonAt}) {
            if (when && (!next || *when < *next)) next = when;
        }
        int wait = -1;
        if (next) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
            wait = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
        }
        int ready = ::poll(fds, static_cast<nfds_t>(count), wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw Error(std::string("Could not wait for a child process: ") + std::strerror(errno));
        }
        if (fds[wakeSlot].revents) {
            std::uint64_t value;
            [[maybe_unused]] auto got = ::read(child->wake.get(), &value, sizeof value);
        }
        if (outputSlot >= 0 && fds[outputSlot].revents) drain(outputRead, onLine ? nullptr : &output.stdout);
        if (errorSlot >= 0 && fds[errorSlot].revents) drain(errorRead, &output.stderr);
        if (inputSlot >= 0 && fds[inputSlot].revents) {
            if (fds[inputSlot].revents & (POLLERR | POLLHUP)) {
                inputWrite.reset();  // the child closed its input: not an error
            } else {
                ssize_t sent = ::write(inputWrite.get(), input.data() + written, input.size() - written);
                if (sent > 0) written += static_cast<std::size_t>(sent);
                if ((sent < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) inputWrite.reset();
            }
        }
        if (processSlot >= 0 && fds[processSlot].revents) {
            siginfo_t info{};
            if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(process.get()), &info, WEXITED) == 0) {
                exited = true;
                output.status = info.si_status;
                removeRunning(child.get());
                inputWrite.reset();
            } else if (errno == ECHILD) {
                exited = true;  // reaped by someone else (SIGCHLD ignored): the status is lost
                output.status = Subprocess::unknownStatus;
                removeRunning(child.get());
            }
        }
    }

    if (callbackError) std::rethrow_exception(callbackError);
    if (cancelled) throw Cancelled();
    if (timedOut) throw TimedOut();
    return output;
}

}  // namespace

namespace Subprocess {

Environment inherited() {
    Environment environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string_view::npos)
            environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return environment;
}

Output run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
           const std::optional<Environment>& environment, const std::optional<std::filesystem::path>& directory,
           const Bytes& input, double timeout, std::stop_token stop) {
    return execute(executable, arguments, environment, directory, input, timeout, nullptr, std::move(stop));
}

Output stream(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
              const std::optional<Environment>& environment, const std::optional<std::filesystem::path>& directory,
              const Bytes& input, double timeout, const std::function<void(const Bytes&)>& onLine,
              std::stop_token stop) {
    return execute(executable, arguments, environment, directory, input, timeout, &onLine, std::move(stop));
}

}  // namespace Subprocess

namespace RunningPrograms {

void stopAll() {
    std::vector<std::shared_ptr<RunningChild>> children;
    {
        std::lock_guard guard(programs().lock);
        for (const auto& [key, child] : programs().running) children.push_back(child);
    }
    for (const auto& child : children) {
        child->stopRequested = true;
        child->wakeUp();
    }
}

std::size_t count() {
    std::lock_guard guard(programs().lock);
    return programs().running.size();
}

}  // namespace RunningPrograms

}  // namespace nivlet
