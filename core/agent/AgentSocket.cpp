#include "agent/AgentSocket.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <thread>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "agent/AgentWire.h"
#include "platform/FileDescriptor.h"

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

void setTimeout(int socket, int option, std::chrono::microseconds time) {
    timeval value{};
    value.tv_sec = static_cast<time_t>(time.count() / 1'000'000);
    value.tv_usec = static_cast<suseconds_t>(time.count() % 1'000'000);
    ::setsockopt(socket, SOL_SOCKET, option, &value, sizeof value);
}

// Bounds the next blocking read (SO_RCVTIMEO) or write (SO_SNDTIMEO) by what is left of the
// deadline; false once it has passed. The socket's own time-out rather than a poll with one:
// a read or write that finds its bytes ready makes one call instead of two, and a wait arms
// no high-resolution timer (setting one costs a virtual machine a trip to its host).
bool limitTo(int socket, int option, std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;  // a time-out of zero would mean none
    setTimeout(socket, option, left);
    return true;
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

// The listening socket of one start(). It is closed only once stop() has shut it down and the
// last thread waiting on it has let go, so no thread ever accepts on a number the process has
// given to another file meanwhile.
struct AgentSocket::Listener {
    FileDescriptor fd;
    std::size_t waiting = 0;  // threads in accept or on their way to it, under Shared::mutex
    explicit Listener(FileDescriptor fd) : fd(std::move(fd)) {}
};

// What the server's threads share with the server object; they keep it alive.
//
// A connection is served by the thread that accepted it, so a call costs one wake-up of the
// app and no new thread. Two threads wait in accept when the server is quiet; a thread that
// takes the last waiting place starts another before it serves, so a slow answer never holds
// up the next connection (nor the refusal of one past the cap). Threads beyond the two that
// wait end when they have served.
struct AgentSocket::Shared {
    static constexpr std::size_t waitingThreads = 2;

    Handler handler;
    Limits limits;
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t threads = 0;   // of every start, until each ends
    std::size_t active = 0;    // connections being served
    std::size_t buffered = 0;  // bytes of request lines held by all connections

    bool holdBytes(std::size_t bytes) {
        std::lock_guard guard(mutex);
        if (bytes > limits.bufferedBytes - buffered) return false;
        buffered += bytes;
        return true;
    }
    bool admit() {
        std::lock_guard guard(mutex);
        if (active >= limits.connections) return false;
        ++active;
        return true;
    }
    // Called by a thread that leaves accept to serve; true when no other thread waits there.
    bool leaveAccept(Listener& listener) {
        std::lock_guard guard(mutex);
        return --listener.waiting == 0;
    }
    // Called by a thread that has served; false when enough others wait and it should end.
    bool returnToAccept(Listener& listener, std::size_t reserved) {
        std::lock_guard guard(mutex);
        buffered -= reserved;
        --active;
        if (listener.waiting >= waitingThreads) return false;
        ++listener.waiting;
        return true;
    }
    void end(Listener* waitingOn) {
        std::lock_guard guard(mutex);
        if (waitingOn) --waitingOn->waiting;
        --threads;
        ended.notify_all();
    }

    static void addThread(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Listener>& listener);
    static void acceptAndServe(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Listener>& listener);
    // The request line and, once the handler has answered, its reply, each within
    // `Limits::requestTime`; returns the request bytes it held.
    std::size_t serve(FileDescriptor connection);
};

// Throws std::system_error when no thread is to be had.
void AgentSocket::Shared::addThread(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Listener>& listener) {
    {
        std::lock_guard guard(shared->mutex);
        ++shared->threads;
        ++listener->waiting;
    }
    try {
        std::thread([shared, listener] {
            pthread_setname_np(pthread_self(), "NivletAgentSock");
            acceptAndServe(shared, listener);
        }).detach();
    } catch (const std::system_error&) {
        shared->end(listener.get());
        throw;
    }
}

void AgentSocket::Shared::acceptAndServe(const std::shared_ptr<Shared>& shared,
                                         const std::shared_ptr<Listener>& listener) {
    for (;;) {
        FileDescriptor connection(::accept4(listener->fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection.open()) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors or memory: a crowd of peers must not end the server.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            break;  // the listening socket was shut down by stop()
        }
        if (!peerIsUs(connection.get()) || !shared->admit()) continue;
        if (shared->leaveAccept(*listener)) {
            try {
                addThread(shared, listener);
            } catch (const std::system_error&) {
                // No thread to be had: this one still serves, and the next peer waits in the backlog.
            }
        }
        const std::size_t reserved = shared->serve(std::move(connection));
        if (!shared->returnToAccept(*listener, reserved)) {
            shared->end(nullptr);
            return;
        }
    }
    shared->end(listener.get());
}

std::size_t AgentSocket::Shared::serve(FileDescriptor connection) {
    const auto deadline = std::chrono::steady_clock::now() + limits.requestTime;
    std::size_t reserved = 0;
    // Every connection draws the bytes of its line from one budget, so a crowd of large
    // requests is refused instead of holding many times the line limit at once.
    const Reserve reserve = [&](std::size_t bytes) {
        if (!holdBytes(bytes)) return false;
        reserved += bytes;
        return true;
    };
    try {
        if (std::optional<AgentCall> call = AgentCall::received(readLine(connection.get(), deadline, reserve))) {
            const std::string reply = handler(*call);
            writeLine(reply, connection.get(), std::chrono::steady_clock::now() + limits.requestTime);
        }
    } catch (...) {
        // A bad line, a vanished peer or a failing handler: the connection closes unanswered.
    }
    return reserved;
}

AgentSocket::AgentSocket(std::string path, Handler handler, Limits limits)
    : path_(std::move(path)), shared_(std::make_shared<Shared>()) {
    shared_->handler = std::move(handler);
    shared_->limits = limits;
}

AgentSocket::~AgentSocket() {
    stop();
    std::unique_lock guard(shared_->mutex);
    shared_->ended.wait(guard, [&] { return shared_->threads == 0; });
}

void AgentSocket::start() {
    std::lock_guard lifecycle(lifecycle_);
    {
        // A second start would unlink the live socket and leave the first one behind.
        std::lock_guard guard(lock_);
        if (listening_) throw Failure::system("listen", EALREADY);
    }
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.open()) throw Failure::system("socket", errno);
    const std::optional<sockaddr_un> where = address(path_);
    if (!where) throw Failure::pathTooLong();
    if (inFallbackFolder(path_) && !ensurePrivateFolder(parentFolderOf(path_), true)) {
        throw Failure::system("bind", EACCES);
    }
    ::unlink(path_.c_str());  // a socket left by an earlier run
    // Bound under umask 077 so there is no moment at which another user may connect.
    const mode_t previous = ::umask(077);
    const int bound = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*where), sizeof(sockaddr_un));
    const int bindError = errno;
    ::umask(previous);
    if (bound != 0) throw Failure::system("bind", bindError);
    ::chmod(path_.c_str(), 0600);
    if (::listen(fd.get(), 8) != 0) {
        const int listenError = errno;
        fd.reset();
        ::unlink(path_.c_str());
        throw Failure::system("listen", listenError);
    }
    const auto listener = std::make_shared<Listener>(std::move(fd));
    try {
        for (std::size_t thread = 0; thread < Shared::waitingThreads; ++thread) Shared::addThread(shared_, listener);
    } catch (const std::system_error& error) {
        ::shutdown(listener->fd.get(), SHUT_RDWR);  // a thread already waiting ends
        ::unlink(path_.c_str());
        throw Failure::system("listen", error.code().value());
    }
    std::lock_guard guard(lock_);
    listening_ = listener;
}

void AgentSocket::stop() {
    std::lock_guard lifecycle(lifecycle_);
    std::shared_ptr<Listener> listener;
    {
        std::lock_guard guard(lock_);
        listener = std::move(listening_);
        listening_.reset();
    }
    if (listener) {
        ::shutdown(listener->fd.get(), SHUT_RDWR);  // wakes the threads in accept; close alone does not on Linux
        ::unlink(path_.c_str());
    }
}

std::string AgentSocket::readLine(int socket, Deadline deadline, const Reserve& reserve) {
    constexpr std::size_t chunk = 65'536;
    // Kept by each thread: a block of this size freed after every line goes back to the system
    // and is faulted in again on the next.
    thread_local const std::unique_ptr<char[]> buffer(new char[chunk]);
    std::string line;
    for (;;) {
        if (deadline && !limitTo(socket, SO_RCVTIMEO, *deadline)) throw Failure::system("read", EAGAIN);
        const ssize_t count = ::recv(socket, buffer.get(), chunk, 0);
        if (count < 0) {
            if (errno == EINTR) continue;
            throw Failure::system("read", errno);  // a time-out is EAGAIN
        }
        if (count == 0) throw Failure::closed();
        std::string_view got(buffer.get(), static_cast<std::size_t>(count));
        const std::size_t end = got.find('\n');
        if (end != std::string_view::npos) got = got.substr(0, end);
        if (reserve && !reserve(got.size())) throw Failure::tooLarge();
        line.append(got);
        if (end != std::string_view::npos) return line;
        if (line.size() > AgentWire::maxLine) throw Failure::tooLarge();
    }
}

void AgentSocket::writeLine(const std::string& bytes, int socket, Deadline deadline) {
    // The line and its line feed go out together, without a copy of a line of megabytes.
    static const char lineFeed = '\n';
    const std::size_t total = bytes.size() + 1;
    std::size_t done = 0;
    while (done < total) {
        // With a deadline each write may block only until it, so a peer that reads slowly cannot stretch it.
        if (deadline && !limitTo(socket, SO_SNDTIMEO, *deadline)) throw Failure::system("write", EAGAIN);
        iovec parts[2];
        std::size_t used = 0;
        if (done < bytes.size()) parts[used++] = {const_cast<char*>(bytes.data() + done), bytes.size() - done};
        parts[used++] = {const_cast<char*>(&lineFeed), 1};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = used;
        // MSG_NOSIGNAL: a vanished peer gives EPIPE rather than a signal that ends the process.
        const ssize_t count = ::sendmsg(socket, &message, MSG_NOSIGNAL);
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
    const FileDescriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!connection.open()) throw Failure::system("socket", errno);
    const int fd = connection.get();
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
