#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ConnectionThreads.h"

namespace nivlet::test {

// The browser's HTTP proxy on 127.0.0.1: it forwards nothing, answers every request with 502 and
// keeps the host each one was for, CONNECTs (a tunnel opened, a preconnect) among them, so that no
// request to another host, of any kind, goes unseen. The browser reaches loopback pages directly.
class LoggingProxy {
public:
    LoggingProxy() = default;
    LoggingProxy(const LoggingProxy&) = delete;
    LoggingProxy& operator=(const LoggingProxy&) = delete;

    std::string address() const { return "http://127.0.0.1:" + std::to_string(connections_.port()); }

    // The hosts asked for so far, in order, with their ports when the request named one.
    std::vector<std::string> hosts() const {
        std::lock_guard guard(lock_);
        return hosts_;
    }

private:
    // "CONNECT host:443 HTTP/1.1" gives "host:443", "GET http://host/path HTTP/1.1" gives "host".
    static std::string hostOf(const std::string& requestLine) {
        const std::size_t start = requestLine.find(' ') + 1;
        std::string target = requestLine.substr(start, requestLine.find(' ', start) - start);
        if (const std::size_t scheme = target.find("://"); scheme != std::string::npos) target.erase(0, scheme + 3);
        return target.substr(0, target.find('/'));
    }

    void answer(int connection) {
        const std::string head = ConnectionThreads::requestHead(connection);
        if (head.empty()) return;
        {
            std::lock_guard guard(lock_);
            hosts_.push_back(hostOf(head.substr(0, head.find("\r\n"))));
        }
        ConnectionThreads::sendAll(connection, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }

    mutable std::mutex lock_;
    std::vector<std::string> hosts_;
    ConnectionThreads connections_{[this](int connection) { answer(connection); }};
};

}  // namespace nivlet::test
