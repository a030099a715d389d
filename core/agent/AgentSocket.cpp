#include "agent/AgentSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "agent/AgentWire.h"

namespace nivlet {

namespace {

const char* caseName(AgentSocket::Failure::Case kind) {
    switch (kind) {
    case AgentSocket::Failure::Case::system: return "system";
    case AgentSocket::Failure::Case::pathTooLong: return "pathTooLong";
    case AgentSocket::Failure::Case::notRunning: return "notRunning";
    case AgentSocket::Failure::Case::closed: return "closed";
    case AgentSocket::Failure::Case::tooLarge: return "tooLarge";
    }
    return "";
}

// Closes a descriptor when the scope ends, whatever happens.
struct Descriptor {
    int fd;
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

std::optional<sockaddr_un> address(const std::string& path) {
    if (path.size() > AgentSocket::maxPath) return std::nullopt;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

std::string parentFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The fallback folder must be a real directory of ours that nobody else can enter;
// otherwise another user could have put a socket of their own there first.
bool ensurePrivateFolder(const std::string& folder, bool create) {
    if (create && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

bool inFallbackFolder(const std::string& path) { return parentFolderOf(path) == AgentWire::fallbackFolder(); }

bool peerIsUs(int socket) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == ::getuid();
}

// What is left of a deadline, in whole milliseconds rounded up (so a wait never ends just
// before it); zero once it has passed.
int millisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, INT32_MAX));
}

// Waits until the socket is ready for `events` or the deadline passes; false at the deadline.
bool waitFor(int socket, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const int left = millisecondsLeft(deadline);
        if (left == 0) return false;
        pollfd wait{socket, events, 0};
        const int ready = ::poll(&wait, 1, left);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true;  // let the read or write report it
    }
}

void setTimeout(int socket, int option, std::chrono::microseconds time) {
    timeval value{};
    value.tv_sec = static_cast<time_t>(time.count() / 1'000'000);
    value.tv_usec = static_cast<suseconds_t>(time.count() % 1'000'000);
    ::setsockopt(socket, SOL_SOCKET, option, &value, sizeof value);
}

}  // namespace

AgentSocket::Failure::Failure(Case kind, std::string operation, int number)
    : Error(kind == Case::system ? "system(\"" + operation + "\", " + std::to_string(number) + ")" : caseName(kind)),
      kind_(kind),
      operation_(std::move(operation)),
      number_(number) {}

AgentSocket::Failure AgentSocket::Failure::system(std::string operation, int number) {
    return Failure(Case::system, std::move(operation), number);
}

// What the connection threads share with the server object; they keep it alive.
struct AgentSocket::Shared {
    Handler handler;
    std::size_t bufferedLimit = 0;
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t active = 0;
    std::size_t buffered = 0;  // bytes of request lines held by all connections

    bool reserve(std::size_t bytes) {
        std::lock_guard guard(mutex);
        if (bytes > bufferedLimit - buffered) return false;
        buffered += bytes;
        return true;
    }
    void finish(std::size_t reserved) {
        std::lock_guard guard(mutex);
        buffered -= reserved;
        --active;
        idle.notify_all();
    }
};

AgentSocket::AgentSocket(std::string path, Handler handler, Limits limits)
    : path_(std::move(path)), limits_(limits), shared_(std::make_shared<Shared>()) {
    shared_->handler = std::move(handler);
    shared_->bufferedLimit = limits_.bufferedBytes;
}

AgentSocket::~AgentSocket() {
    stop();
    std::unique_lock guard(shared_->mutex);
    shared_->idle.wait(guard, [&] { return shared_->active == 0; });
}

void AgentSocket::start() {
    std::lock_guard lifecycle(lifecycle_);
    {
        // A second start would unlink the live socket and leave the first one behind.
        std::lock_guard guard(lock_);
        if (listening_ != -1) throw Failure::system("listen", EALREADY);
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw Failure::system("socket", errno);
    const std::optional<sockaddr_un> where = address(path_);
    if (!where) {
        ::close(fd);
        throw Failure::pathTooLong();
    }
    if (inFallbackFolder(path_) && !ensurePrivateFolder(parentFolderOf(path_), true)) {
        ::close(fd);
        throw Failure::system("bind", EACCES);
    }
    ::unlink(path_.c_str());  // a socket left by an earlier run
    // Bound under umask 077 so there is no moment at which another user may connect.
    const mode_t previous = ::umask(077);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&*where), sizeof(sockaddr_un));
    const int bindError = errno;
    ::umask(previous);
    if (bound != 0) {
        ::close(fd);
        throw Failure::system("bind", bindError);
    }
    ::chmod(path_.c_str(), 0600);
    if (::listen(fd, 8) != 0) {
        const int listenError = errno;
        ::close(fd);
        ::unlink(path_.c_str());
        throw Failure::system("listen", listenError);
    }
    {
        std::lock_guard guard(lock_);
        listening_ = fd;
    }
    if (acceptThread_.joinable()) acceptThread_.join();  // a loop ended by an earlier stop()
    acceptThread_ = std::thread([this, fd] {
        pthread_setname_np(pthread_self(), "NivletAgentSock");
        acceptLoop(fd);
    });
}

void AgentSocket::stop() {
    std::lock_guard lifecycle(lifecycle_);
    int fd;
    {
        std::lock_guard guard(lock_);
        fd = listening_;
        listening_ = -1;
    }
    if (fd != -1) {
        ::shutdown(fd, SHUT_RDWR);  // wakes the accept thread; close alone does not on Linux
        ::close(fd);
        ::unlink(path_.c_str());
    }
    if (acceptThread_.joinable() && acceptThread_.get_id() != std::this_thread::get_id()) acceptThread_.join();
}

void AgentSocket::acceptLoop(int listening) {
    for (;;) {
        const int connection = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors or memory: a crowd of peers must not end the server.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            return;  // the listening socket was shut down by stop()
        }
        if (!peerIsUs(connection)) {
            ::close(connection);
            continue;
        }
        {
            std::lock_guard guard(shared_->mutex);
            if (shared_->active >= limits_.connections) {
                ::close(connection);
                continue;
            }
            ++shared_->active;
        }
        try {
            serve(connection);
        } catch (const std::system_error&) {  // no thread to be had: refuse this one
            ::close(connection);
            shared_->finish(0);
        }
    }
}

void AgentSocket::serve(int connection) {
    std::thread([shared = shared_, connection, time = limits_.requestTime] {
        const auto deadline = std::chrono::steady_clock::now() + time;
        Descriptor owned(connection);
        std::size_t reserved = 0;
        // Every connection draws the bytes of its line from one budget, so a crowd of large
        // requests is refused instead of holding many times the line limit at once.
        const Reserve reserve = [&](std::size_t bytes) {
            if (!shared->reserve(bytes)) return false;
            reserved += bytes;
            return true;
        };
        try {
            if (std::optional<AgentCall> call = AgentCall::fromLine(readLine(connection, deadline, reserve))) {
                const std::string reply = shared->handler(*call);
                writeLine(reply, connection, std::chrono::steady_clock::now() + time);
            }
        } catch (...) {
            // A bad line, a vanished peer or a failing handler: the connection closes unanswered.
        }
        ::close(owned.fd);
        owned.fd = -1;
        shared->finish(reserved);
    }).detach();
}

std::string AgentSocket::readLine(int socket, Deadline deadline, const Reserve& reserve) {
    constexpr std::size_t chunk = 65'536;
    std::string buffer(chunk, '\0');
    std::string line;
    for (;;) {
        if (deadline && !waitFor(socket, POLLIN, *deadline)) throw Failure::system("read", EAGAIN);
        const ssize_t count = ::recv(socket, buffer.data(), chunk, 0);
        if (count < 0) {
            if (errno == EINTR) continue;
            throw Failure::system("read", errno);
        }
        if (count == 0) throw Failure::closed();
        std::string_view got(buffer.data(), static_cast<std::size_t>(count));
        const std::size_t end = got.find('\n');
        if (end != std::string_view::npos) got = got.substr(0, end);
        if (reserve && !reserve(got.size())) throw Failure::tooLarge();
        line.append(got);
        if (end != std::string_view::npos) return line;
        if (line.size() > AgentWire::maxLine) throw Failure::tooLarge();
    }
}

void AgentSocket::writeLine(const std::string& bytes, int socket, Deadline deadline) {
    std::string out;
    out.reserve(bytes.size() + 1);
    out.append(bytes).push_back('\n');
    // MSG_NOSIGNAL: a vanished peer gives EPIPE rather than a signal that ends the process.
    // With a deadline the writes do not block, so a peer that reads slowly cannot stretch it.
    const int flags = MSG_NOSIGNAL | (deadline ? MSG_DONTWAIT : 0);
    std::size_t done = 0;
    while (done < out.size()) {
        if (deadline && !waitFor(socket, POLLOUT, *deadline)) throw Failure::system("write", EAGAIN);
        const ssize_t count = ::send(socket, out.data() + done, out.size() - done, flags);
        if (count < 0) {
            if (errno == EINTR || (deadline && (errno == EAGAIN || errno == EWOULDBLOCK))) continue;
            throw Failure::system("write", errno);
        }
        done += static_cast<std::size_t>(count);
    }
}

std::string AgentSocket::send(const AgentCall& call, const std::string& path, double timeout) {
    return send(call.line(), path, timeout);
}

std::string AgentSocket::send(const std::string& line, const std::string& path, double timeout) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw Failure::system("socket", errno);
    Descriptor owned(fd);
    const std::optional<sockaddr_un> where = address(path);
    if (!where) throw Failure::pathTooLong();
    if (inFallbackFolder(path)) {
        struct stat info {};
        if (::lstat(parentFolderOf(path).c_str(), &info) != 0) throw Failure::notRunning();
        if (!ensurePrivateFolder(parentFolderOf(path), false)) throw Failure::system("connect", EACCES);
    }
    // One deadline for the whole exchange: a connect that waits on a full backlog, a write
    // to an app that does not read and a reply that trickles in byte by byte all end at it.
    Deadline deadline;
    if (timeout > 0 && timeout < 1e9) {
        const std::chrono::duration<double> length(timeout);
        const auto time = std::chrono::duration_cast<std::chrono::microseconds>(length);
        deadline = std::chrono::steady_clock::now() + time;
        setTimeout(fd, SO_SNDTIMEO, std::max(time, std::chrono::microseconds(1)));
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*where), sizeof(sockaddr_un)) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ECONNREFUSED) throw Failure::notRunning();
        throw Failure::system("connect", error);
    }
    if (!peerIsUs(fd)) throw Failure::system("connect", EPERM);
    writeLine(line, fd, deadline);
    return readLine(fd, deadline);
}

}  // namespace nivlet
