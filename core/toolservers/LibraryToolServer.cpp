#include "toolservers/LibraryToolServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/StringCopyWarnings.h"
#include "toolservers/LibraryToolSession.h"
#include "platform/IncomingHTTPRequest.h"
#include "platform/SecureRandom.h"
#include "platform/SHA256.h"

namespace nivlet {

namespace {

using SteadyClock = std::chrono::steady_clock;

std::string_view reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 202: return "Accepted";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        default: return "Error";
    }
}

// The reply's bytes: the head, with the JSON content type only when there is a body (also an
// empty one), then the body.
std::string replyBytes(int status, const std::optional<std::string>& body) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason(status)) +
                      "\r\nContent-Length: " + std::to_string(body ? body->size() : 0) + "\r\nConnection: close\r\n";
    if (body) out += "Content-Type: application/json\r\n";
    out += "\r\n";
    if (body) out += *body;
    return out;
}

// 32 lower-case hexadecimal digits from the secure random source.
std::string token() {
    const std::vector<std::uint8_t> bytes = SecureRandom::bytes(16);
    return hexPairs(bytes.data(), bytes.size());
}

}  // namespace

struct LibraryToolServer::Connection {
    enum class State { reading, handling, writing };

    std::uint64_t id = 0;
    FileDescriptor fd;
    State state = State::reading;
    std::string buffer;  // what was received, then the reply being sent
    // The request is parsed again only when what was received can have completed it: a head's
    // end among the bytes after `headSearched`, or all `awaited` bytes once the head is read.
    std::size_t headSearched = 0;
    std::optional<std::size_t> awaited;
    SteadyClock::time_point heard;  // when its last bytes came, or when it was accepted
    std::size_t sent = 0;
    SteadyClock::time_point deadline;
    bool closed = false;

    void close() {
        if (closed) return;
        closed = true;
        // Take what the peer sent beyond its request, so that closing does not reset the
        // connection under a reply the peer has yet to read.
        ::shutdown(fd.get(), SHUT_WR);
        char rest[4096];
        for (int i = 0; i < 16 && ::recv(fd.get(), rest, sizeof rest, MSG_DONTWAIT) > 0; ++i) {
        }
        fd.reset();
    }
};

LibraryToolServer& LibraryToolServer::shared() {
    static LibraryToolServer server;
    return server;
}

LibraryToolServer::LibraryToolServer() : LibraryToolServer(Options{}) {}

LibraryToolServer::LibraryToolServer(Options options) : options_(std::move(options)) {}

LibraryToolServer::~LibraryToolServer() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    jobReady_.notify_all();
    if (server_.joinable()) {
        wake();
        server_.join();
    }
    for (std::thread& worker : workers_) worker.join();
}

int LibraryToolServer::listenOnLoopback(std::uint16_t port) {
    FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.open()) throw std::system_error(errno, std::generic_category(), "Could not open the library's tool server");
    const int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);  // the same port again after a failure
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // The longest backlog the system allows: a burst of connections waits there to be read and
    // sorted, and a real client's connection is not refused behind it.
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.get(), SOMAXCONN) != 0) {
        throw std::system_error(errno, std::generic_category(), "Could not open the library's tool server");
    }
    return fd.release();
}

std::uint16_t LibraryToolServer::start() {
    std::lock_guard guard(lock_);
    if (port_) return *port_;
    FileDescriptor fd(options_.listen(0));
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::system_error(errno, std::generic_category(), "Could not open the library's tool server");
    }
    if (!server_.joinable()) {
        wakeFD_ = FileDescriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!wakeFD_.open()) {
            throw std::system_error(errno, std::generic_category(), "Could not open the library's tool server");
        }
        server_ = std::thread([this] { serve(); });
        for (std::size_t i = 0; i < std::max<std::size_t>(options_.workers, 1); ++i)
            workers_.emplace_back([this] { work(); });
    }
    listener_ = std::move(fd);
    port_ = ntohs(address.sin_port);
    wake();
    return *port_;
}

ToolEndpoint LibraryToolServer::registerSession(std::shared_ptr<LibraryToolSession> session) {
    const std::uint16_t port = start();
    const std::string made = token();
    ToolEndpoint endpoint;
    for (const FolderSource& folder : session->folderSources()) endpoint.folders.emplace_back(folder.path);
    endpoint.url = "http://127.0.0.1:" + std::to_string(port) + "/mcp/" + made;
    std::lock_guard guard(lock_);
    sessions_.emplace(made, std::move(session));
    return endpoint;
}

void LibraryToolServer::unregister(const ToolEndpoint& endpoint) {
    const auto slash = endpoint.url.rfind('/');
    const std::string made = slash == std::string::npos ? endpoint.url : endpoint.url.substr(slash + 1);
    std::lock_guard guard(lock_);
    sessions_.erase(made);
}

std::shared_ptr<LibraryToolSession> LibraryToolServer::session(const std::string& given) {
    std::lock_guard guard(lock_);
    std::shared_ptr<LibraryToolSession> found;
    // Every token is compared, each in constant time, so the time of a refusal tells nothing
    // of a guessed token.
    for (const auto& [made, session] : sessions_)
        if (SecureRandom::constantTimeEqual(made, given)) found = session;
    return found;
}

void LibraryToolServer::listenerFailed(const std::string& why) {
    std::unique_lock guard(lock_);
    if (!server_.joinable() || std::this_thread::get_id() == server_.get_id()) {
        guard.unlock();
        fail(why);
        return;
    }
    failure_ = why;
    wake();
    failureHandled_.wait(guard, [&] { return !failure_ || stopping_; });
}

void LibraryToolServer::fail(const std::string& why) {
    std::vector<std::shared_ptr<LibraryToolSession>> dropped;
    {
        std::lock_guard guard(lock_);
        listener_.reset();
        const std::optional<std::uint16_t> previous = port_;
        port_.reset();
        if (previous) {
            try {
                listener_ = FileDescriptor(options_.listen(*previous));
                port_ = previous;
                return;
            } catch (const std::exception&) {
                // the sessions' URLs cannot be kept: they are dropped below
            }
        }
        for (auto& entry : sessions_) dropped.push_back(std::move(entry.second));
        sessions_.clear();
    }
    for (const auto& session : dropped) session->lose("The library's tools stopped answering: " + why);
}

void LibraryToolServer::wake() {
    const std::uint64_t one = 1;
    if (wakeFD_.open()) [[maybe_unused]] auto written = ::write(wakeFD_.get(), &one, sizeof one);
}

void LibraryToolServer::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock guard(lock_);
            jobReady_.wait(guard, [&] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        Done done{job.connection, job.session->handle(job.body)};
        job.session.reset();  // an unregistered session goes once its last request is answered
        {
            std::lock_guard guard(lock_);
            done_.push_back(std::move(done));
        }
        wake();
    }
}

void LibraryToolServer::serve() {
    std::map<std::uint64_t, Connection> connections;
    for (;;) {
        int listener = -1;
        std::deque<Done> done;
        std::optional<std::string> failure;
        {
            std::lock_guard guard(lock_);
            if (stopping_) break;
            listener = listener_.get();
            done.swap(done_);
            failure = failure_;
        }
        for (Done& finished : done) {
            const auto found = connections.find(finished.connection);
            if (found == connections.end()) continue;
            const int status = finished.reply ? 200 : 202;
            reply(found->second, replyBytes(status, finished.reply));
        }

        if (failure) {
            fail(*failure);
            {
                std::lock_guard guard(lock_);
                failure_.reset();  // only now: the caller of listenerFailed waits for the outcome
            }
            failureHandled_.notify_all();
            continue;
        }

        const auto now = SteadyClock::now();
        auto nearest = now + std::chrono::hours(1);
        for (auto& [id, connection] : connections) {
            if (connection.state == Connection::State::handling) continue;
            if (connection.deadline <= now) connection.close();
            else nearest = std::min(nearest, connection.deadline);
        }
        std::erase_if(connections, [](const auto& entry) { return entry.second.closed; });

        std::vector<pollfd> polled{{wakeFD_.get(), POLLIN, 0}};
        if (listener >= 0) polled.push_back({listener, POLLIN, 0});
        std::vector<std::uint64_t> polledIDs;
        for (auto& [id, connection] : connections) {
            if (connection.state == Connection::State::handling) continue;
            polled.push_back({connection.fd.get(), static_cast<short>(connection.state == Connection::State::reading ? POLLIN : POLLOUT), 0});
            polledIDs.push_back(id);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nearest - now).count() + 1;
        if (::poll(polled.data(), polled.size(), static_cast<int>(wait)) < 0) continue;

        if (polled[0].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto taken = ::read(wakeFD_.get(), &count, sizeof count);
        }
        std::size_t next = 1;
        const std::uint64_t firstAccepted = nextConnection_ + 1;  // the first this round accepts
        if (listener >= 0) {
            const short events = polled[next++].revents;
            if (events & (POLLERR | POLLNVAL)) {
                fail("its listening socket reported an error");
                continue;
            }
            if (events & POLLIN) accept(listener, connections);
        }
        for (std::size_t i = 0; i < polledIDs.size(); ++i) {
            const short events = polled[next + i].revents;
            if (!events) continue;
            Connection& connection = connections.at(polledIDs[i]);
            if (connection.closed) continue;
            if (connection.state == Connection::State::reading) receive(connection);
            else send(connection);
        }
        if (openCount(connections) > options_.maxConnections) makeRoom(connections, firstAccepted);
        std::erase_if(connections, [](const auto& entry) { return entry.second.closed; });
    }
    for (auto& entry : connections) entry.second.close();
}

// A burst of connections is taken a cap's worth at a time, the rest waiting in the backlog for
// the next round; room is made once what arrived has been read.
void LibraryToolServer::accept(int listener, std::map<std::uint64_t, Connection>& connections) {
    for (std::size_t taken = 0; taken < options_.maxConnections;) {
        FileDescriptor fd(::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.open()) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EBADF || errno == EINVAL || errno == ENOTSOCK) fail("its listening socket stopped accepting");
            return;  // nothing more waiting, or out of descriptors for now
        }
        ++taken;
        Connection connection;
        connection.id = ++nextConnection_;
        connection.fd = std::move(fd);
        connection.heard = SteadyClock::now();
        connection.deadline = connection.heard + options_.readDeadline;
        connections.emplace(connection.id, std::move(connection));
    }
}

std::size_t LibraryToolServer::openCount(const std::map<std::uint64_t, Connection>& connections) {
    return static_cast<std::size_t>(
        std::count_if(connections.begin(), connections.end(), [](const auto& entry) { return !entry.second.closed; }));
}

// Connections whose request is not whole must not lock the tools out, and a burst of connections
// that send nothing must not push out a request on its way. So what every connection has sent
// is read first (a whole request goes to be handled, a refused one is answered), and then
// connections give way, in this order: those that have sent nothing since a round before this
// one, the longest open first; those whose request has stopped coming, the longest silent
// first. Connections accepted in this round that have sent nothing yet are given until the next
// round (a client may not have written yet), so the cap may be passed by one round's accepting
// for that long; past the cap and them, the newest connections whose requests are arriving are
// closed. Ids rise with accepting, so the map's order is the order of opening.
void LibraryToolServer::makeRoom(std::map<std::uint64_t, Connection>& connections, std::uint64_t firstAccepted) {
    for (auto& [id, connection] : connections)
        if (!connection.closed && connection.state == Connection::State::reading) receive(connection);
    std::size_t open = openCount(connections);
    const auto giveWay = [&](Connection& connection, std::size_t room) {
        if (open <= room || connection.closed || connection.state != Connection::State::reading) return;
        connection.close();
        --open;
    };
    for (auto& [id, connection] : connections)
        if (connection.buffer.empty() && id < firstAccepted) giveWay(connection, options_.maxConnections);
    std::vector<Connection*> stalled;
    const auto since = SteadyClock::now() - options_.stalled;
    for (auto& [id, connection] : connections)
        if (!connection.buffer.empty() && connection.heard <= since) stalled.push_back(&connection);
    std::stable_sort(stalled.begin(), stalled.end(),
                     [](const Connection* a, const Connection* b) { return a->heard < b->heard; });
    for (Connection* connection : stalled) giveWay(*connection, options_.maxConnections);
    std::size_t waited = 0;  // this round's connections that have sent nothing yet
    for (const auto& [id, connection] : connections)
        waited += !connection.closed && connection.state == Connection::State::reading && connection.buffer.empty();
    for (auto it = connections.rbegin(); it != connections.rend(); ++it)
        if (!it->second.buffer.empty()) giveWay(it->second, options_.maxConnections + waited);
}

void LibraryToolServer::receive(Connection& connection) {
    char bytes[chunk];
    const ssize_t n = ::recv(connection.fd.get(), bytes, sizeof bytes, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
        connection.close();  // an error, or the peer finished without a whole request
        return;
    }
    connection.buffer.append(bytes, static_cast<std::size_t>(n));
    connection.heard = SteadyClock::now();
    route(connection);
}

// Whether the bytes received so far can hold a whole request; each byte is searched for the
// head's end once, so a request sent a byte at a time costs no more than one sent at once.
bool LibraryToolServer::mayBeWhole(Connection& connection) {
    if (connection.awaited) return connection.buffer.size() >= *connection.awaited;
    const std::size_t from = connection.headSearched < 3 ? 0 : connection.headSearched - 3;
    connection.headSearched = connection.buffer.size();
    return connection.buffer.find("\r\n\r\n", from) != std::string::npos;
}

void LibraryToolServer::route(Connection& connection) {
    const bool tooLong = connection.buffer.size() >= IncomingHTTPRequest::maxSize;
    if (!mayBeWhole(connection)) {
        if (tooLong) connection.close();
        return;
    }
    IncomingHTTPRequest::Parsed parsed = IncomingHTTPRequest::parse(connection.buffer);
    if (parsed.reading == IncomingHTTPRequest::Reading::refused ||
        (parsed.reading == IncomingHTTPRequest::Reading::incomplete && tooLong)) {
        connection.close();
        return;
    }
    if (!parsed.request) {
        // A head that can never make a request (a request line of one piece) waits for the cap.
        connection.awaited = IncomingHTTPRequest::maxSize;
        return;
    }
    IncomingHTTPRequest& request = *parsed.request;
    // The head alone decides a refusal, so a request that will be refused holds no place while
    // its body is awaited; it is decided again once the body is in, as the session may be gone.
    std::shared_ptr<LibraryToolSession> found;
    if (const int status = refusal(request, found)) return reply(connection, replyBytes(status, std::nullopt));
    if (parsed.reading != IncomingHTTPRequest::Reading::complete) {
        connection.awaited = parsed.size;
        return;
    }

    connection.state = Connection::State::handling;
    connection.buffer.clear();
    {
        std::lock_guard guard(lock_);
        jobs_.push_back(Job{connection.id, std::move(found), std::move(request.body)});
    }
    jobReady_.notify_one();
}

// 403 for a request from a browser page or for another host name, 404 for a path that is not a
// registered session's, 405 for another method than POST; 0 with the session found otherwise.
int LibraryToolServer::refusal(const IncomingHTTPRequest& request, std::shared_ptr<LibraryToolSession>& found) {
    std::uint16_t port = 0;
    {
        std::lock_guard guard(lock_);
        port = port_.value_or(0);
    }
    NIVLET_IGNORE_STRING_COPY_WARNINGS
    const std::string ours = ":" + std::to_string(port);
    NIVLET_RESTORE_WARNINGS
    std::string host = request.host.value_or("");
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool named = host == "127.0.0.1" + ours || host == "localhost" + ours;
    if (request.hasOrigin || !named) return 403;

    const std::vector<std::string_view> pieces = request.pathPieces();
    found = pieces.size() == 2 && pieces[0] == "mcp" ? session(std::string(pieces[1])) : nullptr;
    if (!found) return 404;
    if (request.method != "POST") return 405;
    return 0;
}

void LibraryToolServer::reply(Connection& connection, std::string bytes) {
    connection.state = Connection::State::writing;
    connection.buffer = std::move(bytes);
    connection.sent = 0;
    connection.deadline = SteadyClock::now() + options_.writeDeadline;
    send(connection);
}

void LibraryToolServer::send(Connection& connection) {
    while (connection.sent < connection.buffer.size()) {
        const ssize_t n = ::send(connection.fd.get(), connection.buffer.data() + connection.sent,
                                 connection.buffer.size() - connection.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;  // the rest when the peer has taken some
        if (n <= 0) break;                     // errors while sending end the connection all the same
        connection.sent += static_cast<std::size_t>(n);
    }
    connection.close();
}

}  // namespace nivlet
