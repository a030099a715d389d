#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "agent/AgentSocket.h"
#include "agent/AgentWire.h"
#include "platform/Json.h"
#include "support/TempFolder.h"

namespace nivlet {

// Beside the type, where the failure messages find it.
void PrintTo(const AgentSocket::Failure& failure, std::ostream* out) { *out << failure.what(); }

}  // namespace nivlet

namespace nivlet::agent_socket_test {
namespace {

using Failure = AgentSocket::Failure;

const AgentCall someCall{"/work", "tester", R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"x"}})"};

Failure failureOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const Failure& failure) {
        return failure;
    }
    ADD_FAILURE() << "no failure";
    return Failure::system("none", 0);
}

// A raw listening socket that the test drives by hand, to play a misbehaving app.
struct RawServer {
    int fd;
    explicit RawServer(const std::string& path) {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd, 8), 0);
    }
    ~RawServer() { ::close(fd); }
    int accept() const { return ::accept(fd, nullptr, nullptr); }
};

TEST(AgentSocketTest, FailureTexts) {
    const struct {
        Failure failure;
        const char* text;
    } cases[] = {
        {Failure::system("read", EAGAIN), "system(\"read\", 11)"},
        {Failure::system("connect", 13), "system(\"connect\", 13)"},
        {Failure::pathTooLong(), "pathTooLong"},
        {Failure::notRunning(), "notRunning"},
        {Failure::closed(), "closed"},
        {Failure::tooLarge(), "tooLarge"},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.failure.what(), c.text);
    EXPECT_EQ(Failure::system("read", 1), Failure::system("read", 1));
    EXPECT_FALSE(Failure::system("read", 1) == Failure::system("write", 1));
    EXPECT_FALSE(Failure::closed() == Failure::tooLarge());
}

TEST(AgentSocketTest, RoundTripOverAStaleFileWithMode0600) {
    test::TempFolder temp;
    const std::string path = (temp.path() / "agent.sock").string();
    { std::ofstream(path) << "left by a crashed app"; }
    std::promise<AgentCall> received;
    AgentSocket server(path, [&](const AgentCall& call) {
        received.set_value(call);
        return std::string(R"({"jsonrpc":"2.0","id":1,"result":{"a/b":"no line feed here"}})");
    });
    server.start();
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_EQ(AgentSocket::send(someCall, path, 5),
              R"({"jsonrpc":"2.0","id":1,"result":{"a/b":"no line feed here"}})");
    const AgentCall got = received.get_future().get();
    EXPECT_EQ(got.cwd, someCall.cwd);
    EXPECT_EQ(got.client, someCall.client);
    EXPECT_EQ(json::parse(got.message), json::parse(someCall.message));

    server.stop();
    EXPECT_FALSE(std::filesystem::exists(path));
    server.stop();  // a second stop does nothing
    EXPECT_EQ(failureOf([&] { AgentSocket::send(someCall, path, 5); }), Failure::notRunning());
}

TEST(AgentSocketTest, ClientFailuresBeforeAnyReply) {
    test::TempFolder temp;
    const std::string missing = (temp.path() / "none.sock").string();
    const std::string deaf = (temp.path() / "deaf.sock").string();
    {
        // A socket file on which nobody listens any more.
        RawServer gone(deaf);
    }
    const std::string tooLong = "/" + std::string(AgentSocket::maxPath, 'x');
    EXPECT_EQ(failureOf([&] { AgentSocket::send(someCall, missing, 5); }), Failure::notRunning());
    EXPECT_EQ(failureOf([&] { AgentSocket::send(someCall, deaf, 5); }), Failure::notRunning());
    EXPECT_EQ(failureOf([&] { AgentSocket::send(someCall, tooLong, 5); }), Failure::pathTooLong());
    AgentSocket server(tooLong, [](const AgentCall&) { return std::string(); });
    EXPECT_EQ(failureOf([&] { server.start(); }), Failure::pathTooLong());
    server.stop();  // stop without a start does nothing
}

TEST(AgentSocketTest, PeersThatMisbehave) {
    test::TempFolder temp;
    const std::string path = (temp.path() / "agent.sock").string();
    RawServer raw(path);
    const struct {
        const char* name;
        std::function<void(int)> peer;
        Failure expected;
        int timeoutSeconds = 30;  // only the silent peer waits out the time-out; the rest end sooner
    } cases[] = {
        {"closes mid-line", [](int fd) { ::send(fd, "{\"partial", 9, 0); ::close(fd); }, Failure::closed()},
        {"closes at once", [](int fd) { ::close(fd); }, Failure::closed()},
        {"never answers", [](int fd) { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); ::close(fd); },
         Failure::system("read", EAGAIN), 1},
        {"sends too much",
         [](int fd) {
             const std::string block(1 << 20, 'x');
             for (int i = 0; i < 9; ++i) ::send(fd, block.data(), block.size(), MSG_NOSIGNAL);
             ::close(fd);
         },
         Failure::tooLarge()},
    };
    for (const auto& c : cases) {
        std::thread peer([&] {
            const int fd = raw.accept();
            AgentSocket::readLine(fd);  // unread bytes would turn a close into a reset
            c.peer(fd);
        });
        EXPECT_EQ(failureOf([&] { AgentSocket::send(someCall, path, c.timeoutSeconds); }), c.expected) << c.name;
        peer.join();
    }
}

TEST(AgentSocketTest, LineLimitIsExactlyEightMebibytes) {
    int pair[2];
    for (const std::size_t size : {AgentWire::maxLine, AgentWire::maxLine + 1}) {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        std::thread writer([&] {
            std::string line(size, 'a');
            if (size == AgentWire::maxLine) line.push_back('\n');
            ::send(pair[1], line.data(), line.size(), MSG_NOSIGNAL);
            ::shutdown(pair[1], SHUT_WR);
        });
        if (size == AgentWire::maxLine) {
            EXPECT_EQ(AgentSocket::readLine(pair[0]).size(), AgentWire::maxLine);
        } else {
            EXPECT_EQ(failureOf([&] { AgentSocket::readLine(pair[0]); }), Failure::tooLarge());
        }
        writer.join();
        ::close(pair[0]);
        ::close(pair[1]);
    }
    // Bytes after the first line feed of a read are not part of the line.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ::send(pair[1], "one\ntwo\n", 8, 0);
    EXPECT_EQ(AgentSocket::readLine(pair[0]), "one");
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST(AgentSocketTest, ServerDropsBadRequestsAndStaysUp) {
    test::TempFolder temp;
    const std::string path = (temp.path() / "agent.sock").string();
    std::atomic<int> handled{0};
    AgentSocket server(path, [&](const AgentCall& call) {
        ++handled;
        if (call.client == "thrower") throw std::runtime_error("handler failed");
        return std::string("ok");
    }, AgentSocket::Limits{std::chrono::milliseconds(300), 4});
    server.start();

    auto rawExchange = [&](const std::string& bytes, bool closeWrite) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (closeWrite) ::shutdown(fd, SHUT_WR);
        char reply[16];
        const ssize_t got = ::recv(fd, reply, sizeof reply, 0);  // the server closes: end of stream
        ::close(fd);
        return got;
    };
    EXPECT_EQ(rawExchange("not json\n", false), 0);
    EXPECT_EQ(rawExchange(R"({"message":"string"})" "\n", false), 0);
    EXPECT_EQ(rawExchange(R"({"message":{}})", true), 0);  // cut off before its line feed
    EXPECT_EQ(rawExchange(R"({"message":{})", false), 0);   // never finished: the request time runs out
    EXPECT_EQ(rawExchange(std::string(R"({"message":{}})") + '\0' + "garbage\n", false), 0);  // bytes after the value
    EXPECT_EQ(failureOf([&] { AgentSocket::send(AgentCall{std::nullopt, "thrower", "{}"}, path, 5); }),
              Failure::closed());
    EXPECT_EQ(AgentSocket::send(someCall, path, 5), "ok");
    EXPECT_EQ(handled.load(), 2);
}

TEST(AgentSocketTest, ConcurrentRequestsAreServedAndCapped) {
    test::TempFolder temp;
    const std::string path = (temp.path() / "agent.sock").string();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> waiting{0};
    AgentSocket server(path, [&](const AgentCall& call) {
        if (call.client == "slow") {
            ++waiting;
            released.wait();
        }
        return call.client.value_or("");
    }, AgentSocket::Limits{std::chrono::milliseconds(5000), 2});
    server.start();
    auto slow1 = std::async(std::launch::async, [&] { return AgentSocket::send({{}, "slow", "{}"}, path, 10); });
    auto slow2 = std::async(std::launch::async, [&] { return AgentSocket::send({{}, "slow", "{}"}, path, 10); });
    while (waiting.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Both places are taken: a third connection is closed unanswered.
    const Failure third = failureOf([&] { AgentSocket::send({{}, "third", "{}"}, path, 10); });
    EXPECT_TRUE(third == Failure::closed() || third.operation() == "write" || third.operation() == "read") << third.what();
    release.set_value();
    EXPECT_EQ(slow1.get(), "slow");
    EXPECT_EQ(slow2.get(), "slow");
    EXPECT_EQ(AgentSocket::send({{}, "after", "{}"}, path, 10), "after");
}

TEST(AgentSocketTest, SecondStartIsRefusedAndTheFirstKeepsServing) {
    test::TempFolder temp;
    const std::string path = (temp.path() / "agent.sock").string();
    AgentSocket server(path, [](const AgentCall&) { return std::string("still here"); });
    server.start();
    EXPECT_EQ(failureOf([&] { server.start(); }), Failure::system("listen", EALREADY));
    EXPECT_EQ(AgentSocket::send(someCall, path, 5), "still here");
    server.stop();
    server.start();  // stopped, it may start again
    EXPECT_EQ(AgentSocket::send(someCall, path, 5), "still here");
}

// The reply time-out is a deadline for the whole reply line: a peer that sends a byte now and
// then cannot stretch it, and a time-out under a second is still one.
TEST(AgentSocketTest, ReplyDeadlineCoversTheWholeLine) {
    test::TempFolder temp;
    const std::string path = (temp.path() / "agent.sock").string();
    RawServer raw(path);
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        const int fd = raw.accept();
        AgentSocket::readLine(fd);
        for (int i = 0; i < 40 && !stop; ++i) {  // up to 4 s of one byte every 0.1 s, then a close
            if (::send(fd, "x", 1, MSG_NOSIGNAL) != 1) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::close(fd);
    });
    EXPECT_EQ(failureOf([&] { AgentSocket::send(someCall, path, 0.5); }), Failure::system("read", EAGAIN));
    stop = true;
    peer.join();
}

// A peer that stops reading cannot hold a writer past its deadline: the bridge's write of a
// request gives up at the reply time-out, and the app's write of a reply at the request time,
// freeing the server's only place for the next call.
TEST(AgentSocketTest, WritesEndAtTheDeadline) {
    test::TempFolder temp;
    const std::string deafPath = (temp.path() / "deaf.sock").string();
    RawServer deaf(deafPath);
    std::thread accepting([&] {
        const int fd = deaf.accept();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ::close(fd);
    });
    const AgentCall large{std::nullopt, "large", R"({"pad":")" + std::string(4 << 20, 'p') + "\"}"};
    EXPECT_EQ(failureOf([&] { AgentSocket::send(large, deafPath, 0.5); }), Failure::system("write", EAGAIN));
    accepting.join();

    const std::string path = (temp.path() / "agent.sock").string();
    AgentSocket server(path, [](const AgentCall& call) {
        return call.client == "reader" ? std::string("ok") : std::string(4 << 20, 'r');
    }, AgentSocket::Limits{std::chrono::milliseconds(300), 1});
    server.start();
    const int stalled = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::connect(stalled, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = AgentCall{std::nullopt, "stalled", "{}"}.line() + "\n";
    ::send(stalled, request.data(), request.size(), MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));  // the reply is never read
    EXPECT_EQ(AgentSocket::send(AgentCall{std::nullopt, "reader", "{}"}, path, 5), "ok");
    ::close(stalled);
}

// All connections together hold at most `bufferedBytes` of request lines: while one large
// request is being handled, another that would pass the budget is closed unanswered.
TEST(AgentSocketTest, RequestBytesAreBoundedAcrossConnections) {
    test::TempFolder temp;
    const std::string path = (temp.path() / "agent.sock").string();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> holding{false};
    AgentSocket server(path, [&](const AgentCall& call) {
        if (call.client == "large") {
            holding = true;
            released.wait();
        }
        return call.client.value_or("");
    }, AgentSocket::Limits{std::chrono::milliseconds(5000), 16, 1u << 20});
    server.start();
    auto withPadding = [](const char* client, std::size_t bytes) {
        return AgentCall{std::nullopt, client, R"({"id":1,"pad":")" + std::string(bytes, 'p') + "\"}"};
    };
    auto large = std::async(std::launch::async, [&] { return AgentSocket::send(withPadding("large", 700'000), path, 10); });
    while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const Failure refused = failureOf([&] { AgentSocket::send(withPadding("second", 500'000), path, 10); });
    // Closed unanswered: the client sees an end of file, a failed write, or (when the server closes
    // with the client's bytes still unread) a reset on its read.
    EXPECT_TRUE(refused == Failure::closed() || refused.operation() == "write" ||
                refused == Failure::system("read", ECONNRESET))
        << refused.what();
    EXPECT_EQ(AgentSocket::send(withPadding("small", 1000), path, 10), "small");
    release.set_value();
    EXPECT_EQ(large.get(), "large");
    EXPECT_EQ(AgentSocket::send(withPadding("second", 500'000), path, 10), "second");
}

// Only the user who runs the server may talk to it, and the bridge talks only to a server of
// its own user: each end checks the other's uid. Needs root, to play another user.
TEST(AgentSocketTest, PeersOfAnotherUserAreRefusedAtBothEnds) {
    if (::getuid() != 0) GTEST_SKIP() << "playing another user needs root";
    const uid_t other = 65534;  // nobody
    test::TempFolder temp;
    ::chmod(temp.path().c_str(), 0777);
    auto address = [](const std::string& path) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        return a;
    };
    // Runs `body` as the other user in a child; its exit status is the body's result.
    auto asOther = [&](const std::function<int()>& body) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgid(other) != 0 || ::setuid(other) != 0) ::_exit(90);
            ::_exit(body());
        }
        return pid;
    };
    auto statusOf = [](pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };

    {
        SCOPED_TRACE("the server closes a connection from another user unanswered");
        const std::string path = (temp.path() / "ours.sock").string();
        std::atomic<int> handled{0};
        AgentSocket server(path, [&](const AgentCall&) {
            ++handled;
            return std::string("for anyone");
        });
        server.start();
        ::chmod(path.c_str(), 0666);  // as if the file's mode had let them in
        const sockaddr_un where = address(path);
        const pid_t child = asOther([&] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) return 91;
            const char line[] = "{\"message\":{}}\n";
            ::send(fd, line, sizeof line - 1, MSG_NOSIGNAL);
            char reply[32];
            return ::recv(fd, reply, sizeof reply, 0) <= 0 ? 0 : 92;  // closed without a byte
        });
        EXPECT_EQ(statusOf(child), 0);
        EXPECT_EQ(handled.load(), 0);
    }
    {
        SCOPED_TRACE("the client refuses a server run by another user");
        const std::string path = (temp.path() / "theirs.sock").string();
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const sockaddr_un where = address(path);
        const pid_t child = asOther([&] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            ::umask(0);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 || ::listen(fd, 1) != 0) return 93;
            [[maybe_unused]] const ssize_t told = ::write(ready[1], "r", 1);
            const int connection = ::accept(fd, nullptr, nullptr);
            const char reply[] = "from another user\n";
            ::send(connection, reply, sizeof reply - 1, MSG_NOSIGNAL);
            char sink[256];
            while (::recv(connection, sink, sizeof sink, 0) > 0) {
            }
            return 0;
        });
        char byte;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        EXPECT_EQ(failureOf([&] { AgentSocket::send(someCall, path, 5); }), Failure::system("connect", EPERM));
        EXPECT_EQ(statusOf(child), 0);
        ::close(ready[0]);
        ::close(ready[1]);
    }
}

TEST(AgentSocketTest, FallbackFolderMustBePrivate) {
    test::TempFolder temp;
    const std::string runtime = (temp.path() / "run").string();
    std::filesystem::create_directories(runtime);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const std::string longSupport = temp.path().string() + "/" + std::string(120, 's');
    const std::string path = AgentWire::socketPath(longSupport);
    ASSERT_EQ(path.rfind(runtime + "/nivlet/nivlet-", 0), 0u) << path;

    EXPECT_EQ(failureOf([&] { AgentSocket::send(someCall, path, 5); }), Failure::notRunning());
    {
        AgentSocket server(path, [](const AgentCall&) { return std::string("fine"); });
        server.start();
        struct stat info {};
        ASSERT_EQ(::stat((runtime + "/nivlet").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(AgentSocket::send(someCall, path, 5), "fine");
    }
    // A folder others may enter is refused by both ends.
    ::chmod((runtime + "/nivlet").c_str(), 0755);
    EXPECT_EQ(failureOf([&] { AgentSocket::send(someCall, path, 5); }), Failure::system("connect", EACCES));
    AgentSocket server(path, [](const AgentCall&) { return std::string(); });
    EXPECT_EQ(failureOf([&] { server.start(); }), Failure::system("bind", EACCES));
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace nivlet::agent_socket_test
