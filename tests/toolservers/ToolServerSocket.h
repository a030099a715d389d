#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace nivlet::test {

// A connection to 127.0.0.1:`port` that gives up reading after 20 s; -1 when refused.
inline int connected(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    timeval patience{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    return fd;
}

// Sends `writes` to 127.0.0.1:`port` as separate writes (a short pause between them, so that
// the server reads them apart), optionally says it has finished sending, then reads until the
// server closes: the reply's bytes, or nothing when it closed without one.
inline std::string exchange(std::uint16_t port, const std::vector<std::string>& writes, bool finish = false) {
    const int fd = connected(port);
    if (fd < 0) return "(refused)";
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(15));
        std::size_t sent = 0;
        while (sent < writes[i].size()) {
            const ssize_t n = ::send(fd, writes[i].data() + sent, writes[i].size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;  // the server may close on a flood: what it said is read below
            sent += static_cast<std::size_t>(n);
        }
    }
    if (finish) ::shutdown(fd, SHUT_WR);
    std::string reply;
    char bytes[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, bytes, sizeof bytes, 0);
        if (n <= 0) break;
        reply.append(bytes, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return reply;
}

// `text` cut into pieces of `size` bytes.
inline std::vector<std::string> pieces(const std::string& text, std::size_t size) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size(); at += size) out.push_back(text.substr(at, size));
    return out;
}

}  // namespace nivlet::test
