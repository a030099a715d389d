#include "agent/AgentSocket.h"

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

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The fallback folder must be a real directory of ours that nobody else can enter;
// otherwise another user could have put a socket of their own there first.
bool privateFolder(const std::string& folder, bool create) {
    if (create && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

bool inFallbackFolder(const std::string& path) { return parentOf(path) == AgentWire::fallbackFolder(); }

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
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t active = 0;
};

AgentSocket::AgentSocket(std::string path, Handler handler, Limits limits)
    : path_(std::move(path)), limits_(limits), shared_(std::make_shared<Shared>()) {
    shared_->handler = std::move(handler);
}

AgentSocket::~AgentSocket() {
    stop();
    std::unique_lock guard(shared_->mutex);
    shared_->idle.wait(guard, [&] { return shared_->active == 0; });
}

void AgentSocket::start() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw Failure::system("socket", errno);
    const std::optional<sockaddr_un> where = address(path_);
    if (!where) {
        ::close(fd);
        throw Failure::pathTooLong();
    }
    if (inFallbackFolder(path_) && !privateFolder(parentOf(path_), true)) {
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
        setTimeout(connection, SO_SNDTIMEO, limits_.requestTime);
        const auto deadline = std::chrono::steady_clock::now() + limits_.requestTime;
        try {
            serve(connection, deadline);
        } catch (const std::system_error&) {  // no thread to be had: refuse this one
            ::close(connection);
            std::lock_guard guard(shared_->mutex);
            --shared_->active;
            shared_->idle.notify_all();
        }
    }
}

void AgentSocket::serve(int connection, std::chrono::steady_clock::time_point deadline) {
        std::thread([shared = shared_, connection, deadline] {
            Descriptor owned(connection);
            try {
                if (std::optional<AgentCall> call = AgentCall::fromLine(readLine(connection, deadline))) {
                    const std::string reply = shared->handler(*call);
                    writeLine(reply, connection);
                }
            } catch (...) {
                // A bad line, a vanished peer or a failing handler: the connection closes unanswered.
            }
            ::close(owned.fd);
            owned.fd = -1;
            std::lock_guard guard(shared->mutex);
            --shared->active;
            shared->idle.notify_all();
        }).detach();
}

std::string AgentSocket::readLine(int socket, std::optional<std::chrono::steady_clock::time_point> deadline) {
    constexpr std::size_t chunk = 65'536;
    std::string buffer(chunk, '\0');
    std::string line;
    for (;;) {
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                *deadline - std::chrono::steady_clock::now());
            pollfd wait{socket, POLLIN, 0};
            const int ready = left.count() > 0 ? ::poll(&wait, 1, static_cast<int>(left.count())) : 0;
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) throw Failure::system("read", EAGAIN);
        }
        const ssize_t count = ::recv(socket, buffer.data(), chunk, 0);
        if (count < 0) {
            if (errno == EINTR) continue;
            throw Failure::system("read", errno);
        }
        if (count == 0) throw Failure::closed();
        const std::string_view got(buffer.data(), static_cast<std::size_t>(count));
        if (const std::size_t end = got.find('\n'); end != std::string_view::npos) {
            line.append(got.substr(0, end));
            return line;
        }
        line.append(got);
        if (line.size() > AgentWire::maxLine) throw Failure::tooLarge();
    }
}

void AgentSocket::writeLine(const std::string& bytes, int socket) {
    std::string out;
    out.reserve(bytes.size() + 1);
    out.append(bytes).push_back('\n');
    std::size_t done = 0;
    while (done < out.size()) {
        // MSG_NOSIGNAL: a vanished peer gives EPIPE rather than a signal that ends the process.
        const ssize_t count = ::send(socket, out.data() + done, out.size() - done, MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EINTR) continue;
            throw Failure::system("write", errno);
        }
        done += static_cast<std::size_t>(count);
    }
}

std::string AgentSocket::send(const AgentCall& call, const std::string& path, double timeout) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw Failure::system("socket", errno);
    Descriptor owned(fd);
    const std::optional<sockaddr_un> where = address(path);
    if (!where) throw Failure::pathTooLong();
    if (inFallbackFolder(path)) {
        struct stat info {};
        if (::lstat(parentOf(path).c_str(), &info) != 0) throw Failure::notRunning();
        if (!privateFolder(parentOf(path), false)) throw Failure::system("connect", EACCES);
    }
    // Whole seconds, as the reply time-out is given; it also bounds a connect that waits on
    // a full backlog and a write to a server that does not read.
    const std::chrono::seconds whole(static_cast<long long>(timeout));
    setTimeout(fd, SO_SNDTIMEO, whole);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*where), sizeof(sockaddr_un)) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ECONNREFUSED) throw Failure::notRunning();
        throw Failure::system("connect", error);
    }
    if (!peerIsUs(fd)) throw Failure::system("connect", EPERM);
    setTimeout(fd, SO_RCVTIMEO, whole);
    writeLine(call.line(), fd);
    return readLine(fd);
}

}  // namespace nivlet
