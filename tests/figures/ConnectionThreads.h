#pragma once

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/LoopbackListener.h"

namespace nivlet::test {

// Accepts connections on 127.0.0.1 (a system-chosen port) and answers each on a thread of its
// own, so that a browser's idle or slow connections hold up no other. Declare it last in its
// owner: it stops accepting and waits for every answer before the owner's other members go.
class ConnectionThreads {
public:
    // `answer` is given each connection, which is closed after it.
    explicit ConnectionThreads(std::function<void(int connection)> answer) : answer_(std::move(answer)) {
        listener_ = loopbackListener(port_, 64);
        accepting_ = std::thread([this] { accept(); });
    }
    ~ConnectionThreads() {
        ::shutdown(listener_, SHUT_RDWR);
        accepting_.join();
        ::close(listener_);
        std::lock_guard guard(lock_);
        for (std::thread& thread : connections_) thread.join();
    }
    ConnectionThreads(const ConnectionThreads&) = delete;
    ConnectionThreads& operator=(const ConnectionThreads&) = delete;

    int port() const { return port_; }

    // An HTTP request's head up to its blank line (waiting 5 s at most for each read); empty when
    // the peer sends none.
    static std::string requestHead(int connection) {
        timeval wait{5, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        std::string received;
        char buffer[16384];
        while (received.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) return {};
            received.append(buffer, static_cast<std::size_t>(n));
        }
        return received;
    }

    static void sendAll(int connection, std::string_view bytes) {
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

private:
    void accept() {
        for (;;) {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) return;
            std::lock_guard guard(lock_);
            connections_.emplace_back([this, connection] {
                answer_(connection);
                ::close(connection);
            });
        }
    }

    std::function<void(int)> answer_;
    int listener_ = -1;
    int port_ = 0;
    std::thread accepting_;
    std::mutex lock_;
    std::vector<std::thread> connections_;
};

}  // namespace nivlet::test
