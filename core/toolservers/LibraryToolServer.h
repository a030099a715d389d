#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backends/ModelRequest.h"
#include "platform/FileDescriptor.h"

namespace nivlet {

class LibraryToolSession;
struct IncomingHTTPRequest;

// The one local MCP server through which the claude and codex tools reach the library while
// they answer: HTTP/1.1 on 127.0.0.1 at a port the system chooses, started on the first
// registration. Each registered session is reachable at "/mcp/<token>" for a 128-bit random
// token; one POST per connection, answered and closed.
//
// Any local process can reach a loopback port, so the server answers only requests for its
// own sessions, from a client that names this host and port (no browser page: a request with
// an Origin header, whatever its value, is refused), and no input holds or crashes it: a
// request is refused as soon as its head is read, every connection has a deadline from its
// accept, open connections are capped (past the cap, what arrived is read first, and those
// that sent nothing give way), requests are capped in size, and sessions are handled on a
// small pool so a slow tool call holds up no other connection.
class LibraryToolServer {
public:
    struct Options {
        // From accept to a complete request; then the connection closes without a reply.
        std::chrono::milliseconds readDeadline{10'000};
        // For the reply to be taken by the peer.
        std::chrono::milliseconds writeDeadline{10'000};
        // Connections open at once. Past it, what every open connection has sent is read first;
        // then the connections that have sent nothing give way, those open longest first, and
        // after them those whose request stopped coming `stalled` ago or longer. A connection
        // just accepted has until the next round to send, so the cap may be passed by one
        // round's accepting (at most this many again) meanwhile. A request that is arriving
        // gives way only when every place holds one: then the newest are closed.
        std::size_t maxConnections = 64;
        // A request no byte of which has come for this long is no longer arriving.
        std::chrono::milliseconds stalled{1'000};
        // Threads that run sessions' handling.
        std::size_t workers = 4;
        // Opens a listening socket on the IPv4 loopback at `port` (0: any) and returns it;
        // throws when it cannot.
        std::function<int(std::uint16_t port)> listen = listenOnLoopback;
    };

    // The shared server, created on first use and kept for the life of the process.
    static LibraryToolServer& shared();

    LibraryToolServer();
    explicit LibraryToolServer(Options options);
    ~LibraryToolServer();
    LibraryToolServer(const LibraryToolServer&) = delete;
    LibraryToolServer& operator=(const LibraryToolServer&) = delete;

    // Makes sure the listener runs, files the session under a new token and returns its
    // endpoint. Throws the listener's error when it cannot be opened; nothing is registered then.
    ToolEndpoint registerSession(std::shared_ptr<LibraryToolSession> session);
    // Removes the session of the endpoint's token (the last component of its URL); an unknown
    // token is ignored. A request already routed to the session is still answered.
    void unregister(const ToolEndpoint& endpoint);
    // The listener's port, opening it when there is none.
    std::uint16_t start();

    // What happens when the listener fails: it is opened again on the same port, so the
    // sessions' URLs stay good; when that cannot be done, every session is unregistered and
    // told why (`LibraryToolSession::lost`), and the next registration opens a new listener.
    // Runs on the server's own thread, which calls it when the listening socket reports an
    // error; tests call it to stand in for such a failure.
    void listenerFailed(const std::string& why);

    static int listenOnLoopback(std::uint16_t port);

    // Read chunks, at most.
    static constexpr std::size_t chunk = 65'536;

private:
    struct Connection;
    struct Job {
        std::uint64_t connection = 0;
        std::shared_ptr<LibraryToolSession> session;
        std::string body;
    };
    struct Done {
        std::uint64_t connection = 0;
        std::optional<std::string> reply;
    };

    void serve();
    void work();
    void accept(int listener, std::map<std::uint64_t, Connection>& connections);
    static std::size_t openCount(const std::map<std::uint64_t, Connection>& connections);
    void makeRoom(std::map<std::uint64_t, Connection>& connections, std::uint64_t firstAccepted);
    void receive(Connection& connection);
    static bool mayBeWhole(Connection& connection);
    void route(Connection& connection);
    int refusal(const IncomingHTTPRequest& request, std::shared_ptr<LibraryToolSession>& found);
    void reply(Connection& connection, std::string bytes);
    void send(Connection& connection);
    void fail(const std::string& why);
    std::shared_ptr<LibraryToolSession> session(const std::string& token);
    void wake();

    const Options options_;
    std::mutex lock_;  // guards everything below
    FileDescriptor listener_;
    std::optional<std::uint16_t> port_;
    std::map<std::string, std::shared_ptr<LibraryToolSession>> sessions_;
    bool stopping_ = false;
    std::deque<Job> jobs_;
    std::deque<Done> done_;
    std::optional<std::string> failure_;  // a failure to handle on the server's thread
    std::condition_variable jobReady_;
    std::condition_variable failureHandled_;
    FileDescriptor wakeFD_;
    std::uint64_t nextConnection_ = 0;  // only on the server's thread
    std::thread server_;
    std::vector<std::thread> workers_;
};

}  // namespace nivlet
