#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackListener.h"

namespace nivlet::test {

// A small HTTP/1.1 server on 127.0.0.1 with a system-chosen port, answering one request per
// connection from a script, for tests and benchmarks of HTTP clients. It keeps every request.
class LoopbackHTTPServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;
    };
    // What to write back. With `hang`, the connection then stays open, silent, until the
    // client closes it; with `dribble` (seconds), one more byte follows at each such interval
    // until the client closes it.
    struct Reply {
        std::string bytes;
        bool hang = false;
        double dribble = 0;
    };
    using Handler = std::function<Reply(const Request&, std::size_t index)>;

    explicit LoopbackHTTPServer(Handler handler) : handler_(std::move(handler)) {
        listener_ = loopbackListener(port_, 16);
        thread_ = std::thread([this] { serve(); });
    }

    ~LoopbackHTTPServer() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    LoopbackHTTPServer(const LoopbackHTTPServer&) = delete;
    LoopbackHTTPServer& operator=(const LoopbackHTTPServer&) = delete;

    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    std::vector<Request> requests() const {
        std::lock_guard guard(lock_);
        return requests_;
    }

    // A whole response with a Content-Length and `headers` (each "Name: value").
    static std::string response(int status, const std::string& body, const std::vector<std::string>& headers = {}) {
        std::string text = "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n";
        for (const std::string& header : headers) text += header + "\r\n";
        return text + "\r\n" + body;
    }

private:
    void serve() {
        for (;;) {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) return;
            answer(connection);
            ::close(connection);
        }
    }

    void answer(int connection) {
        std::string received;
        char buffer[65536];
        std::size_t headerEnd = std::string::npos;
        while ((headerEnd = received.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            received.append(buffer, static_cast<std::size_t>(n));
        }
        Request request;
        const std::string head = received.substr(0, headerEnd);
        std::size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        request.method = first.substr(0, first.find(' '));
        request.path = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
        while (lineEnd != std::string::npos && lineEnd < head.size()) {
            const std::size_t next = head.find("\r\n", lineEnd + 2);
            const std::string line = head.substr(lineEnd + 2, (next == std::string::npos ? head.size() : next) - lineEnd - 2);
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                std::size_t valueStart = line.find_first_not_of(' ', colon + 1);
                request.headers[name] = valueStart == std::string::npos ? "" : line.substr(valueStart);
            }
            lineEnd = next;
        }
        const std::size_t length =
            request.headers.count("content-length") ? std::stoul(request.headers["content-length"]) : 0;
        request.body = received.substr(headerEnd + 4);
        while (request.body.size() < length) {
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            request.body.append(buffer, static_cast<std::size_t>(n));
        }
        std::size_t index = 0;
        {
            std::lock_guard guard(lock_);
            index = requests_.size();
            requests_.push_back(request);
        }
        const Reply reply = handler_(request, index);
        std::size_t sent = 0;
        while (sent < reply.bytes.size()) {
            const ssize_t n = ::send(connection, reply.bytes.data() + sent, reply.bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
        if (reply.hang)
            while (::recv(connection, buffer, sizeof buffer, 0) > 0) {
            }
        if (reply.dribble > 0)
            while (::send(connection, " ", 1, MSG_NOSIGNAL) == 1)
                std::this_thread::sleep_for(std::chrono::duration<double>(reply.dribble));
    }

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex lock_;
    std::vector<Request> requests_;
};

}  // namespace nivlet::test
