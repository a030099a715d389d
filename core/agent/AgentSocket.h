#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "agent/AgentCall.h"
#include "platform/Error.h"

namespace nivlet {

// Both ends of the local channel between the bridge and the app: a Unix-domain stream
// socket carrying exactly one request line and one reply line per connection. The app
// owns one object as the server; the bridge calls `send` for each tool call. The server
// answers each connection on the thread that accepted it, from a small pool of threads.
//
// Only the user who runs the server may talk to it: the socket is made under umask 077
// with mode 0600, both ends check the peer's uid, and a socket whose proper path is too
// long lives in a private per-user folder whose owner and mode are checked before use.
class AgentSocket {
public:
    class Failure : public Error {
    public:
        enum class Case { system, pathTooLong, notRunning, closed, tooLarge };

        static Failure system(std::string operation, int number);
        static Failure pathTooLong() { return Failure(Case::pathTooLong, "", 0); }
        static Failure notRunning() { return Failure(Case::notRunning, "", 0); }
        static Failure closed() { return Failure(Case::closed, "", 0); }
        static Failure tooLarge() { return Failure(Case::tooLarge, "", 0); }

        Case kind() const { return kind_; }
        const std::string& operation() const { return operation_; }
        int number() const { return number_; }

        // `what()` is the default textual form: the case name, and for `system` the
        // operation and error number, as in system("read", 11).
        friend bool operator==(const Failure& a, const Failure& b) {
            return a.kind_ == b.kind_ && a.operation_ == b.operation_ && a.number_ == b.number_;
        }

    private:
        Failure(Case kind, std::string operation, int number);
        Case kind_;
        std::string operation_;
        int number_;
    };

    // The app's answer to one request: a complete reply line without its line feed. It may
    // be called from several threads at once.
    using Handler = std::function<std::string(const AgentCall&)>;

    // How long a connection may take to deliver its request line and take its reply, how
    // many may be served at once, and how many bytes of request lines all of them may hold
    // together; a connection beyond either cap is closed unanswered.
    struct Limits {
        std::chrono::milliseconds requestTime{30'000};
        std::size_t connections = 16;
        std::size_t bufferedBytes = 16u << 20;
    };

    // The longest socket path that fits a socket address on Linux (108 bytes) and on macOS (104),
    // its closing NUL included.
    static constexpr std::size_t maxPath = 103;

    AgentSocket(std::string path, Handler handler, Limits limits);
    AgentSocket(std::string path, Handler handler) : AgentSocket(std::move(path), std::move(handler), Limits{}) {}
    // Stops listening and waits for the connections in progress to finish and for the
    // server's threads to end.
    ~AgentSocket();
    AgentSocket(const AgentSocket&) = delete;
    AgentSocket& operator=(const AgentSocket&) = delete;

    const std::string& path() const { return path_; }

    // Throws Failure; a server that is already listening refuses with system("listen", EALREADY).
    void start();
    // Stops accepting and removes the socket file; connections already accepted finish.
    void stop();

    // Connects, writes the call's line and returns the reply line; throws Failure. The
    // time-out (seconds, fractions kept) bounds the whole exchange, connecting, writing and
    // the whole reply line, however slowly its bytes come; zero or less means none.
    static std::string send(const AgentCall& call, const std::string& path, double timeout);
    // The same with the call's line already made.
    static std::string send(const std::string& line, const std::string& path, double timeout);

    using Deadline = std::optional<std::chrono::steady_clock::time_point>;
    // Asked before a read's bytes are added to the line; false refuses them (tooLarge).
    using Reserve = std::function<bool(std::size_t)>;

    // The line reader and writer both ends use on a connected socket. Past the deadline the
    // reader fails with system("read", EAGAIN) and the writer with system("write", EAGAIN).
    static std::string readLine(int socket, Deadline deadline = std::nullopt, const Reserve& reserve = nullptr);
    static void writeLine(const std::string& bytes, int socket, Deadline deadline = std::nullopt);

private:
    struct Shared;
    struct Listener;

    std::string path_;
    std::shared_ptr<Shared> shared_;
    std::mutex lifecycle_;  // start() and stop() one at a time
    std::mutex lock_;
    std::shared_ptr<Listener> listening_;
};

}  // namespace nivlet
