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

OutputTooLarge::OutputTooLarge(std::size_t limit)
    : Error("The program printed more than " + std::to_string(limit) + " bytes"), limit_(limit) {}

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

    // Only the new bytes are searched: what was carried holds no line feed, so a line that
    // arrives in many reads costs time in proportion to its length.
    void add(const std::uint8_t* bytes, std::size_t count) {
        const auto carried = static_cast<std::ptrdiff_t>(carry_.size());
        carry_.insert(carry_.end(), bytes, bytes + count);
        auto start = carry_.begin();
        auto searched = carry_.begin() + carried;
        for (;;) {
            auto feed = std::find(searched, carry_.end(), std::uint8_t{'\n'});
            if (feed == carry_.end()) break;
            if (feed != start) onLine_(Bytes(start, feed));
            start = searched = feed + 1;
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

// The child's standard streams, its working folder, and its own process group, so a time-out
// reaches the grandchildren too; default signal dispositions and an empty mask, whatever this
// process ignores or blocks.
void describeSpawn(SpawnSettings& spawn, const Fd& input, const Fd& output, const Fd& error,
                   const std::optional<std::filesystem::path>& directory) {
    ::posix_spawn_file_actions_adddup2(&spawn.actions, input.get(), 0);
    ::posix_spawn_file_actions_adddup2(&spawn.actions, output.get(), 1);
    ::posix_spawn_file_actions_adddup2(&spawn.actions, error.get(), 2);
    if (directory) ::posix_spawn_file_actions_addchdir_np(&spawn.actions, directory->c_str());
    sigset_t none, all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    ::posix_spawnattr_setpgroup(&spawn.attributes, 0);
    ::posix_spawnattr_setsigmask(&spawn.attributes, &none);
    ::posix_spawnattr_setsigdefault(&spawn.attributes, &all);
    ::posix_spawnattr_setflags(&spawn.attributes,
                               POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

std::vector<std::string> commandLine(const std::filesystem::path& executable, const std::vector<std::string>& arguments) {
    std::vector<std::string> line;
    line.reserve(arguments.size() + 1);
    line.push_back(executable.string());
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
}

std::vector<std::string> environmentEntries(const Subprocess::Environment& environment) {
    std::vector<std::string> entries;
    for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
    return entries;
}

// The strings as the null-terminated array of pointers that posix_spawn reads; `strings` must
// outlive it.
std::vector<char*> pointersInto(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

struct StartedChild {
    pid_t pid = 0;
    Fd process;  // a pidfd: signals and the wait reach this child even after its number is reused
};

// Starts the child, registered as running from just before its start. Throws LaunchError when it
// cannot start or cannot be watched (it is then killed and reaped).
StartedChild startChild(const std::filesystem::path& executable, const SpawnSettings& spawn, char* const* argv,
                        char* const* envp, const std::shared_ptr<RunningChild>& child) {
    addRunning(child);
    pid_t pid = 0;
    int failure = ::posix_spawn(&pid, executable.c_str(), &spawn.actions, &spawn.attributes, argv, envp);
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
    return {pid, std::move(process)};
}

// One started child until it has exited and its output pipes have closed: feeds its input,
// collects or splits its output, reaps it, and on a time-out, a cancellation, a request of
// `RunningPrograms::stopAll` or a failed line callback, asks its group to end (SIGTERM), then
// makes it (SIGKILL), then stops waiting for whatever still holds the pipes.
class ChildWatch {
public:
    struct Pipes {
        Fd input;   // our end of the child's standard input; closed when there is nothing to send
        Fd output;  // our ends of its standard output and error
        Fd error;
    };

    ChildWatch(StartedChild started, const std::shared_ptr<RunningChild>& child, Pipes pipes, const Bytes& input,
               double timeout, const std::function<void(const Bytes&)>* onLine, std::stop_token stop,
               std::size_t outputLimit)
        : pid_(started.pid), process_(std::move(started.process)), child_(child), pipes_(std::move(pipes)),
          input_(input), onLine_(onLine), stop_(std::move(stop)), outputLimit_(outputLimit),
          deadline_(SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                             std::chrono::duration<double>(std::max(timeout, 0.0)))),
          grace_(std::chrono::duration_cast<SteadyClock::duration>(
              std::chrono::duration<double>(Subprocess::terminationGrace))) {
        if (onLine_) lines_.emplace(*onLine_);
    }

    // The child's output; throws what the line callback threw, `Cancelled`, `OutputTooLarge` or
    // `TimedOut`.
    Subprocess::Output wait() {
        while (!(exited_ && !pipes_.output.open() && !pipes_.error.open())) {
            const auto now = SteadyClock::now();
            escalate(now);
            if (abandonAt_ && now >= *abandonAt_) {
                abandonPipes();
                if (exited_) break;
            }
            pollOnce(now);
        }
        if (callbackError_) std::rethrow_exception(callbackError_);
        if (cancelled_) throw Cancelled();
        if (tooLarge_) throw OutputTooLarge(outputLimit_);
        if (timedOut_) throw TimedOut();
        return std::move(output_);
    }

private:
    void signalGroup(int signal) {
        if (!exited_) signalProcess(process_.get(), signal);
        ::kill(-pid_, signal);
    }

    void terminate() {
        if (terminating_) return;
        terminating_ = true;
        signalGroup(SIGTERM);
        killAt_ = SteadyClock::now() + grace_;
    }

    // Starts or advances the end of the child on a cancellation, a stop request or the deadline.
    void escalate(SteadyClock::time_point now) {
        if (stop_.stop_requested() && !cancelled_) {
            cancelled_ = true;
            terminate();
        }
        if (child_->stopRequested.exchange(false)) terminate();
        if (now >= deadline_ && !timedOut_ && !cancelled_) {
            // The child ran too long, or it ended but something it started still holds
            // its output open.
            timedOut_ = true;
            terminate();
        }
        if (killAt_ && now >= *killAt_) {
            killAt_.reset();
            signalGroup(SIGKILL);
            abandonAt_ = now + grace_;
        }
    }

    // Whatever still holds the pipes has left the group; stop waiting for it.
    void abandonPipes() {
        pipes_.output.reset();
        pipes_.error.reset();
        pipes_.input.reset();
        abandonAt_.reset();
    }

    // The milliseconds poll may wait: until the deadline or the next step of the end, at most a
    // minute; -1 when nothing is due.
    int waitMilliseconds(SteadyClock::time_point now) const {
        std::optional<SteadyClock::time_point> next;
        if (!timedOut_ && !cancelled_) next = deadline_;
        for (const auto& when : {killAt_, abandonAt_}) {
            if (when && (!next || *when < *next)) next = when;
        }
        if (!next) return -1;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
        return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
    }

    // Waits once for the wake event, the pipes or the child's exit, and handles what is ready.
    void pollOnce(SteadyClock::time_point now) {
        pollfd fds[5];
        int count = 0;
        int outputSlot = -1, errorSlot = -1, inputSlot = -1, processSlot = -1;
        fds[count] = {child_->wake.get(), POLLIN, 0};
        const int wakeSlot = count++;
        if (pipes_.output.open()) fds[outputSlot = count++] = {pipes_.output.get(), POLLIN, 0};
        if (pipes_.error.open()) fds[errorSlot = count++] = {pipes_.error.get(), POLLIN, 0};
        if (pipes_.input.open()) fds[inputSlot = count++] = {pipes_.input.get(), POLLOUT, 0};
        if (!exited_) fds[processSlot = count++] = {process_.get(), POLLIN, 0};

        int ready = ::poll(fds, static_cast<nfds_t>(count), waitMilliseconds(now));
        if (ready < 0) {
            if (errno == EINTR) return;
            throw Error(std::string("Could not wait for a child process: ") + std::strerror(errno));
        }
        if (fds[wakeSlot].revents) {
            std::uint64_t value;
            [[maybe_unused]] auto got = ::read(child_->wake.get(), &value, sizeof value);
        }
        if (outputSlot >= 0 && fds[outputSlot].revents)
            drain(pipes_.output, onLine_ ? nullptr : &output_.stdout, outputBytes_);
        if (errorSlot >= 0 && fds[errorSlot].revents) drain(pipes_.error, &output_.stderr, errorBytes_);
        if (inputSlot >= 0 && fds[inputSlot].revents) writeInput(fds[inputSlot].revents);
        if (processSlot >= 0 && fds[processSlot].revents) reap();
    }

    // Reads what the pipe holds into `collected`, or into the line splitter when that is null,
    // counting the stream's bytes in `total`. Past the limit the child is stopped and the rest
    // of what it prints is read and dropped, so that it is not held up writing.
    void drain(Fd& fd, Bytes* collected, std::size_t& total) {
        std::uint8_t buffer[65536];
        for (;;) {
            ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
            if (count > 0) {
                total += static_cast<std::size_t>(count);
                if (total > outputLimit_ && !tooLarge_) {
                    tooLarge_ = true;
                    terminate();
                }
                if (tooLarge_) continue;
                if (collected) {
                    collected->insert(collected->end(), buffer, buffer + count);
                } else if (lines_ && !callbackError_) {
                    callLines([&] { lines_->add(buffer, static_cast<std::size_t>(count)); });
                }
                continue;
            }
            if (count < 0 && errno == EINTR) continue;
            if (count < 0 && errno == EAGAIN) return;
            fd.reset();  // end of file, or an error that ends the stream all the same
            if (!collected && lines_ && !callbackError_ && !tooLarge_) callLines([&] { lines_->finish(); });
            return;
        }
    }

    // A line callback that throws ends the child; what it threw is thrown once the child is gone.
    template <class Call>
    void callLines(Call&& call) {
        try {
            call();
        } catch (...) {
            callbackError_ = std::current_exception();
            terminate();
        }
    }

    void writeInput(short events) {
        if (events & (POLLERR | POLLHUP)) {
            pipes_.input.reset();  // the child closed its input: not an error
            return;
        }
        ssize_t sent = ::write(pipes_.input.get(), input_.data() + written_, input_.size() - written_);
        if (sent > 0) written_ += static_cast<std::size_t>(sent);
        if ((sent < 0 && errno != EAGAIN && errno != EINTR) || written_ == input_.size()) pipes_.input.reset();
    }

    void reap() {
        siginfo_t info{};
        if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(process_.get()), &info, WEXITED) == 0) {
            exited_ = true;
            output_.status = info.si_status;
            removeRunning(child_.get());
            pipes_.input.reset();
        } else if (errno == ECHILD) {
            exited_ = true;  // reaped by someone else (SIGCHLD ignored): the status is lost
            output_.status = Subprocess::unknownStatus;
            removeRunning(child_.get());
        }
    }

    const pid_t pid_;
    Fd process_;
    const std::shared_ptr<RunningChild>& child_;
    Pipes pipes_;
    const Bytes& input_;
    std::size_t written_ = 0;
    const std::function<void(const Bytes&)>* onLine_;
    std::optional<LineSplitter> lines_;
    std::stop_token stop_;
    const std::size_t outputLimit_;
    std::size_t outputBytes_ = 0, errorBytes_ = 0;
    Subprocess::Output output_;

    bool exited_ = false;
    bool cancelled_ = false;
    bool timedOut_ = false;
    bool tooLarge_ = false;
    bool terminating_ = false;
    std::exception_ptr callbackError_;
    const SteadyClock::time_point deadline_;
    const SteadyClock::duration grace_;
    std::optional<SteadyClock::time_point> killAt_, abandonAt_;
};

Subprocess::Output execute(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                           const std::optional<Subprocess::Environment>& environment,
                           const std::optional<std::filesystem::path>& directory, const Bytes& input,
                           double timeout, const std::function<void(const Bytes&)>* onLine,
                           std::stop_token stop, std::size_t outputLimit) {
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
    describeSpawn(spawn, inputRead, outputWrite, errorWrite, directory);
    std::vector<std::string> argumentStore = commandLine(executable, arguments);
    std::vector<char*> argv = pointersInto(argumentStore);
    std::vector<std::string> environmentStore;
    std::vector<char*> envp;
    if (environment) {
        environmentStore = environmentEntries(*environment);
        envp = pointersInto(environmentStore);
    }
    StartedChild started = startChild(executable, spawn, argv.data(), environment ? envp.data() : environ, child);

    // The child holds its ends now; ours close, so that its exit ends our reads.
    inputRead.reset();
    outputWrite.reset();
    errorWrite.reset();
    setNonBlocking(outputRead);
    setNonBlocking(errorRead);
    setNonBlocking(inputWrite);
    if (input.empty()) inputWrite.reset();

    ChildWatch watch(std::move(started), child, {std::move(inputWrite), std::move(outputRead), std::move(errorRead)},
                     input, timeout, onLine, std::move(stop), outputLimit);
    return watch.wait();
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
           const Bytes& input, double timeout, std::stop_token stop, std::size_t outputLimit) {
    return execute(executable, arguments, environment, directory, input, timeout, nullptr, std::move(stop),
                   outputLimit);
}

Output stream(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
              const std::optional<Environment>& environment, const std::optional<std::filesystem::path>& directory,
              const Bytes& input, double timeout, const std::function<void(const Bytes&)>& onLine,
              std::stop_token stop, std::size_t outputLimit) {
    return execute(executable, arguments, environment, directory, input, timeout, &onLine, std::move(stop),
                   outputLimit);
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
