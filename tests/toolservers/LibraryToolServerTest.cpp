#include "toolservers/LibraryToolServer.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <time.h>

#include <atomic>
#include <barrier>
#include <future>

#include "toolservers/LibraryToolSession.h"
#include "library/LibraryStore.h"
#include "support/TempFolder.h"
#include "ToolServerSocket.h"

namespace nivlet::library_tool_server_test {
namespace {

using test::exchange;

constexpr const char* ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
constexpr const char* pong = R"({"id":1,"jsonrpc":"2.0","result":{}})";
constexpr const char* parseError = R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})";

std::string ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\nContent-Type: application/json\r\n\r\n" + body;
}
std::string bare(const std::string& status) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

std::uint16_t portOf(const ToolEndpoint& endpoint) {
    const auto start = std::string("http://127.0.0.1:").size();
    return static_cast<std::uint16_t>(std::stoi(endpoint.url.substr(start, endpoint.url.find('/', start) - start)));
}
std::string tokenOf(const ToolEndpoint& endpoint) { return endpoint.url.substr(endpoint.url.rfind('/') + 1); }

struct LibraryToolServerTest : ::testing::Test {
    test::TempFolder folder;
    LibraryStore store{folder.path() / "library.sqlite", [] { return 819028800.0; }};

    std::shared_ptr<LibraryToolSession> session() {
        return std::make_shared<LibraryToolSession>(store, LibraryToolSession::Scope::library(), false,
                                                    std::vector<FolderSource>{});
    }

    static LibraryToolServer::Options quick() {
        LibraryToolServer::Options options;
        options.readDeadline = std::chrono::milliseconds(2'000);
        return options;
    }

    static std::string post(std::uint16_t port, const std::string& path, const std::string& body,
                            const std::string& extra = "") {
        return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
    }
};

TEST_F(LibraryToolServerTest, AnswersRawRequestsByteForByteOrClosesWithoutReply) {
    LibraryToolServer server(quick());
    const ToolEndpoint endpoint = server.registerSession(session());
    const std::uint16_t port = portOf(endpoint);
    const std::string token = tokenOf(endpoint);
    const std::string path = "/mcp/" + token;
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string request = post(port, path, ping);
    const std::string size = std::to_string(std::string(ping).size());

    struct Case {
        const char* name;
        std::vector<std::string> writes;
        std::string reply;
        bool finish = false;
    };
    const std::vector<Case> cases = {
        {"one write", {request}, ok(pong)},
        {"many writes", test::pieces(request, 13), ok(pong)},
        {"the head's end split between writes",
         {request.substr(0, request.find("\r\n\r\n") + 1), request.substr(request.find("\r\n\r\n") + 1, 2),
          request.substr(request.find("\r\n\r\n") + 3)},
         ok(pong)},
        {"head and body apart", {request.substr(0, request.find("\r\n\r\n") + 4), ping}, ok(pong)},
        {"GET", {"GET " + path + " HTTP/1.1\r\n" + host + "\r\n"}, bare("405 Method Not Allowed")},
        {"lower-case post",
         {"post " + path + " HTTP/1.1\r\n" + host + "Content-Length: 2\r\n\r\n{}"},
         bare("405 Method Not Allowed")},
        {"no length", {"POST " + path + " HTTP/1.1\r\n" + host + "\r\n" + ping}, ok(parseError)},
        {"two lengths, the first number wins",
         {"POST " + path + " HTTP/1.1\r\n" + host + "content-length: x\r\n  CONTENT-LENGTH \t:  " + size +
          " \r\nContent-Length: 3\r\n\r\n" + ping},
         ok(pong)},
        {"negative length", {"POST " + path + " HTTP/1.1\r\n" + host + "Content-Length: -5\r\n\r\n" + ping}, ""},
        {"length past the cap", {"POST " + path + " HTTP/1.1\r\n" + host + "Content-Length: 1048576\r\n\r\n"}, ""},
        {"1 MiB flood", test::pieces(std::string(1'048'576 + 10, 'a'), 65'536), ""},
        {"query after the token", {post(port, path + "?session=1&x=/y", ping)}, ok(pong)},
        {"doubled and trailing slashes", {post(port, "//mcp//" + token + "/", ping)}, ok(pong)},
        {"unknown token", {post(port, "/mcp/" + std::string(32, '0'), ping)}, bare("404 Not Found")},
        {"token without mcp", {post(port, "/" + token, ping)}, bare("404 Not Found")},
        {"piece before mcp", {post(port, "/a" + path, ping)}, bare("404 Not Found")},
        {"GET of an unknown token", {"GET /mcp/nothing HTTP/1.1\r\n" + host + "\r\n"}, bare("404 Not Found")},
        {"Origin",
         {post(port, path, ping, "Origin: http://127.0.0.1:" + std::to_string(port) + "\r\n")},
         bare("403 Error")},
        {"Origin with nothing after its colon", {post(port, path, ping, "Origin:\r\n")}, bare("403 Error")},
        {"Origin of blanks, its name spaced", {post(port, path, ping, "oRiGiN \t: \t\r\n")}, bare("403 Error")},
        // A refusal goes out once the head is read, not when a body that never comes is in.
        {"a head without token or Host, its body held", {"POST / HTTP/1.1\r\nContent-Length: 100000\r\n\r\n"},
         bare("403 Error")},
        {"a head for an unknown token, its body held",
         {"POST /mcp/" + std::string(32, '0') + " HTTP/1.1\r\n" + host + "Content-Length: 100000\r\n\r\n"},
         bare("404 Not Found")},
        {"a head with another method, its body held",
         {"PUT " + path + " HTTP/1.1\r\n" + host + "Content-Length: 100000\r\n\r\n"},
         bare("405 Method Not Allowed")},
        {"wrong Host",
         {"POST " + path + " HTTP/1.1\r\nHost: rebound.example:" + std::to_string(port) +
          "\r\nContent-Length: " + size + "\r\n\r\n" + ping},
         bare("403 Error")},
        {"Host of another port",
         {"POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:1\r\nContent-Length: " + size + "\r\n\r\n" + ping},
         bare("403 Error")},
        {"no Host", {"POST " + path + " HTTP/1.1\r\nContent-Length: " + size + "\r\n\r\n" + ping}, bare("403 Error")},
        {"localhost",
         {"POST " + path + " HTTP/1.1\r\nHost: LocalHost:" + std::to_string(port) + "\r\nContent-Length: " + size +
          "\r\n\r\n" + ping},
         ok(pong)},
        {"notification",
         {post(port, path, R"({"jsonrpc":"2.0","method":"notifications/initialized"})")},
         bare("202 Accepted")},
        {"request line of one piece, then finished", {"POST\r\n" + host + "\r\n"}, "", true},
        {"body short of its length, then finished", {post(port, path, ping).substr(0, request.size() - 3)}, "", true},
        {"a sender past the deadline", {request.substr(0, 20)}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(exchange(port, c.writes, c.finish), c.reply) << c.name;
}

// A ping padded with spaces to `size` bytes of head and body (sizes of seven digits).
std::string pingOfSize(std::uint16_t port, const std::string& path, std::size_t size) {
    const auto head = [&](std::size_t body) {
        return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
               "\r\nContent-Length: " + std::to_string(body) + "\r\n\r\n";
    };
    const std::size_t body = size - head(size).size();
    return head(body) + ping + std::string(body - std::string(ping).size(), ' ');
}

TEST_F(LibraryToolServerTest, ARequestUpToTheCapIsAnsweredAndOnePastItIsClosed) {
    LibraryToolServer server(quick());
    const ToolEndpoint endpoint = server.registerSession(session());
    const std::uint16_t port = portOf(endpoint);
    const std::string path = "/mcp/" + tokenOf(endpoint);
    struct Case {
        std::size_t size;
        std::string reply;
    };
    for (const Case& c : std::vector<Case>{{1'048'575, ok(pong)}, {1'048'576, ok(pong)}, {1'048'577, ""}}) {
        const std::string request = pingOfSize(port, path, c.size);
        ASSERT_EQ(request.size(), c.size);
        EXPECT_EQ(exchange(port, {request}), c.reply) << c.size;
        EXPECT_EQ(test::exchange(port, test::pieces(request, 65'536)), c.reply) << c.size << " in reads of 64 KiB";
    }
}

// Idle connections that send no request head hold no place for long: with every place taken,
// the one that has waited longest gives way to the newcomer.
TEST_F(LibraryToolServerTest, IdleConnectionsWithoutAHeadGiveWayToANewRequest) {
    LibraryToolServer server;  // the real cap and a deadline longer than this test
    const ToolEndpoint endpoint = server.registerSession(session());
    const std::uint16_t port = portOf(endpoint);
    std::vector<int> idle;
    for (int i = 0; i < 70; ++i) idle.push_back(test::connected(port));
    idle.push_back(test::connected(port));
    ::send(idle.back(), "POST /mcp/", 10, MSG_NOSIGNAL);  // a head begun, never finished
    EXPECT_EQ(exchange(port, {post(port, "/mcp/" + tokenOf(endpoint), ping)}), ok(pong));
    for (int fd : idle) ::close(fd);
}

// Sockets the test opened, closed however the test ends.
struct Sockets {
    std::vector<int> fds;
    ~Sockets() {
        for (int fd : fds) ::close(fd);
    }
    // A new connection that sends `bytes` and nothing more.
    int sending(std::uint16_t port, const std::string& bytes) {
        fds.push_back(test::connected(port));
        ::send(fds.back(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        return fds.back();
    }
};

// What the server sent on `fd` until it closed.
std::string received(int fd) {
    std::string reply;
    char bytes[4096];
    for (ssize_t n; (n = ::recv(fd, bytes, sizeof bytes, 0)) > 0;) reply.append(bytes, static_cast<std::size_t>(n));
    return reply;
}

// Any local user can open connections that send a whole request head promising a body and then
// hold it. Those that would be refused are answered at once and hold no place; those with a
// registered session's head (a client that knows the token) give way like idle ones.
TEST_F(LibraryToolServerTest, ConnectionsThatHoldTheirBodiesLockNoRequestOut) {
    LibraryToolServer server;  // the real cap and a deadline longer than this test
    const ToolEndpoint endpoint = server.registerSession(session());
    const std::uint16_t port = portOf(endpoint);
    const std::string path = "/mcp/" + tokenOf(endpoint);
    // Batches under the cap, each read back before the next, all kept open on this side.
    Sockets refused, held;
    for (int batch = 0; batch < 3; ++batch) {
        const std::size_t first = refused.fds.size();
        for (int i = 0; i < 30; ++i) refused.sending(port, "POST / HTTP/1.1\r\nContent-Length: 100000\r\n\r\n");
        for (std::size_t i = first; i < refused.fds.size(); ++i) ASSERT_EQ(received(refused.fds[i]), bare("403 Error"));
    }
    const std::string head = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                             "\r\nContent-Length: 100000\r\n\r\n";
    for (int i = 0; i < 70; ++i) held.sending(port, head);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // every head is read before the request comes
    EXPECT_EQ(exchange(port, {post(port, path, ping)}), ok(pong));
    // A second round of held bodies takes the places of the first, and still a request gets one.
    for (int i = 0; i < 70; ++i) held.sending(port, head);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(exchange(port, {post(port, path, ping)}), ok(pong));
}

// A process of another local user that opens 150 connections at once which send nothing,
// drops them a moment later and opens 150 more, for at most `seconds`. Only system calls: it
// runs in a child forked from a process with threads.
[[noreturn]] void burstsOfSilence(std::uint16_t port, int seconds) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    timespec start{}, now{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    do {
        int burst[150];
        for (int& fd : burst) {
            fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        }
        const timespec held{0, 20'000'000};
        ::nanosleep(&held, nullptr);
        for (const int fd : burst) ::close(fd);
        ::clock_gettime(CLOCK_MONOTONIC, &now);
    } while (now.tv_sec - start.tv_sec < seconds);
    ::_exit(0);
}

// Bursts of silent connections fill every place again and again. What arrived is read before
// any connection gives way, and those that sent nothing give way first, so a request on its
// way is never the one closed: every real request made while the bursts go on is answered.
TEST_F(LibraryToolServerTest, BurstsOfSilentConnectionsLockNoRequestOut) {
    LibraryToolServer server;  // the real cap and deadline
    const ToolEndpoint endpoint = server.registerSession(session());
    const std::uint16_t port = portOf(endpoint);
    std::vector<pid_t> bursts;
    for (int i = 0; i < 2; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) burstsOfSilence(port, 60);
        bursts.push_back(child);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the bursts are under way
    int answered = 0;
    for (int i = 0; i < 25; ++i)
        if (exchange(port, {post(port, "/mcp/" + tokenOf(endpoint), ping)}) == ok(pong)) ++answered;
    for (const pid_t child : bursts) {
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the bursts went on while the requests were made";
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    EXPECT_EQ(answered, 25);
}

TEST_F(LibraryToolServerTest, TheLongestWaitingConnectionWithoutAHeadIsClosedFirst) {
    LibraryToolServer::Options options = quick();
    options.readDeadline = std::chrono::milliseconds(30'000);
    options.maxConnections = 3;
    LibraryToolServer server(options);
    const ToolEndpoint endpoint = server.registerSession(session());
    const std::uint16_t port = portOf(endpoint);
    const std::string request = post(port, "/mcp/" + tokenOf(endpoint), ping);
    const std::string head = request.substr(0, request.find("\r\n\r\n") + 4);

    // Oldest first: one with a whole head whose body is on its way, then two without a head.
    const int withHead = test::connected(port), oldestIdle = test::connected(port), newerIdle = test::connected(port);
    ::send(withHead, head.data(), head.size(), MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the head is read before the newcomer comes
    EXPECT_EQ(exchange(port, {request}), ok(pong));
    char byte = 0;
    EXPECT_EQ(::recv(oldestIdle, &byte, 1, 0), 0) << "the oldest idle connection gave way";
    EXPECT_EQ(::recv(newerIdle, &byte, 1, MSG_DONTWAIT), -1) << "the newer one is still open";

    // With only requests on their way in every place, the one that has waited longest for its
    // body gives way; the others are still answered.
    const int secondHead = test::connected(port);
    ::send(secondHead, head.data(), head.size(), MSG_NOSIGNAL);
    ::send(newerIdle, head.data(), head.size(), MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(exchange(port, {request}), ok(pong));
    EXPECT_EQ(::recv(withHead, &byte, 1, 0), 0) << "the longest waiting for its body gave way";
    for (int fd : {newerIdle, secondHead}) {
        ::send(fd, ping, std::string(ping).size(), MSG_NOSIGNAL);
        std::string reply(4096, '\0');
        reply.resize(static_cast<std::size_t>(std::max<ssize_t>(::recv(fd, reply.data(), reply.size(), MSG_WAITALL), 0)));
        EXPECT_EQ(reply, ok(pong));
    }
    for (int fd : {withHead, oldestIdle, newerIdle, secondHead}) ::close(fd);
}

TEST_F(LibraryToolServerTest, RegistrationsShareOnePortAndEndpointsCarryTheFolders) {
    LibraryToolServer server(quick());
    std::barrier meet(2);
    auto registration = [&] {
        meet.arrive_and_wait();
        return server.registerSession(session());
    };
    auto a = std::async(std::launch::async, registration);
    auto b = std::async(std::launch::async, registration);
    const ToolEndpoint first = a.get(), second = b.get();
    EXPECT_EQ(portOf(first), portOf(second));
    EXPECT_NE(tokenOf(first), tokenOf(second));
    EXPECT_EQ(tokenOf(first).size(), 32u);
    EXPECT_EQ(tokenOf(first).find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(server.start(), portOf(first));

    const auto folders = std::vector<FolderSource>{{folder.path().string(), 0}};
    const ToolEndpoint withFolders = server.registerSession(
        std::make_shared<LibraryToolSession>(store, LibraryToolSession::Scope::library(), false, folders));
    EXPECT_EQ(withFolders.folders, std::vector<std::filesystem::path>{folder.path()});
    EXPECT_TRUE(first.folders.empty());
}

TEST_F(LibraryToolServerTest, UnregisteringAnswersNewRequests404AndFinishesOneAlreadyRouted) {
    LibraryToolServer server(quick());
    const auto held = session();
    const ToolEndpoint endpoint = server.registerSession(held);
    const std::uint16_t port = portOf(endpoint);
    const std::string path = "/mcp/" + tokenOf(endpoint);

    // The store's queue is held, so a call that lists the documents waits inside the session.
    std::promise<void> release;
    std::promise<void> holding;
    auto holder = std::async(std::launch::async, [&] {
        store.withDatabase([&](LibraryDatabase&) {
            holding.set_value();
            release.get_future().wait();
        });
    });
    holding.get_future().wait();
    const std::string call = R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"list_documents"}})";
    auto routed = std::async(std::launch::async, [&] { return exchange(port, {post(port, path, call)}); });
    while (held->searches() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    server.unregister(endpoint);
    EXPECT_EQ(exchange(port, {post(port, path, ping)}), bare("404 Not Found"));
    release.set_value();
    holder.get();
    EXPECT_EQ(routed.get(),
              ok(R"({"id":7,"jsonrpc":"2.0","result":{"content":[{"text":"No documents.","type":"text"}],"isError":false}})"));
    server.unregister(endpoint);  // an unknown token is ignored
}

TEST_F(LibraryToolServerTest, AFailedListenerIsOpenedAgainOnItsPortOrItsSessionsAreToldTheyAreLost) {
    std::atomic<int> reopenings = 0;
    std::atomic<bool> reopenFails = false;
    LibraryToolServer::Options options = quick();
    options.listen = [&](std::uint16_t port) {
        if (port != 0) {
            ++reopenings;
            if (reopenFails) throw std::runtime_error("address in use");
        }
        return LibraryToolServer::listenOnLoopback(port);
    };
    LibraryToolServer server(options);
    const auto kept = session();
    const ToolEndpoint endpoint = server.registerSession(kept);
    const std::uint16_t port = portOf(endpoint);

    server.listenerFailed("a test");
    EXPECT_EQ(reopenings, 1);
    EXPECT_EQ(exchange(port, {post(port, "/mcp/" + tokenOf(endpoint), ping)}), ok(pong));
    EXPECT_FALSE(kept->lost());

    reopenFails = true;
    server.listenerFailed("a test");
    EXPECT_EQ(kept->lost(), "The library's tools stopped answering: a test");
    // The next registration opens a new listener; the lost session is not on it.
    const ToolEndpoint next = server.registerSession(session());
    const std::uint16_t newPort = portOf(next);
    EXPECT_EQ(exchange(newPort, {post(newPort, "/mcp/" + tokenOf(endpoint), ping)}), bare("404 Not Found"));
    EXPECT_EQ(exchange(newPort, {post(newPort, "/mcp/" + tokenOf(next), ping)}), ok(pong));
}

TEST_F(LibraryToolServerTest, ARegistrationThrowsTheListenersErrorAndRegistersNothing) {
    LibraryToolServer::Options options = quick();
    bool refuse = true;
    options.listen = [&](std::uint16_t port) -> int {
        if (refuse) throw std::system_error(EACCES, std::generic_category(), "Could not open the library's tool server");
        return LibraryToolServer::listenOnLoopback(port);
    };
    LibraryToolServer server(options);
    EXPECT_THROW(server.registerSession(session()), std::system_error);
    refuse = false;
    const ToolEndpoint endpoint = server.registerSession(session());
    EXPECT_EQ(exchange(portOf(endpoint), {post(portOf(endpoint), "/mcp/" + tokenOf(endpoint), ping)}), ok(pong));
}

}  // namespace
}  // namespace nivlet::library_tool_server_test
