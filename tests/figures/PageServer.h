#pragma once

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackListener.h"

namespace nivlet::test {

// Serves pages and folders of files to a browser on 127.0.0.1 (a system-chosen port), one thread
// per connection, and keeps the path of every request. Everything it serves may be read from any
// origin, as the app's asset origin allows its files to the figures' sandboxed frames.
class PageServer {
public:
    PageServer() {
        listener_ = loopbackListener(port_, 64);
        accepting_ = std::thread([this] { accept(); });
    }
    ~PageServer() {
        ::shutdown(listener_, SHUT_RDWR);
        accepting_.join();
        ::close(listener_);
        std::lock_guard guard(lock_);
        for (std::thread& thread : connections_) thread.join();
    }
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void page(const std::string& path, std::string html) {
        std::lock_guard guard(lock_);
        pages_[path] = std::move(html);
    }
    // Files under `folder` at `prefix` + their path in it.
    void folder(const std::string& prefix, std::filesystem::path folder) {
        std::lock_guard guard(lock_);
        folders_[prefix] = std::move(folder);
    }
    std::vector<std::string> paths() const {
        std::lock_guard guard(lock_);
        return paths_;
    }

private:
    void accept() {
        for (;;) {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) return;
            std::lock_guard guard(lock_);
            connections_.emplace_back([this, connection] {
                answer(connection);
                ::close(connection);
            });
        }
    }

    static std::string type(const std::filesystem::path& file) {
        const std::string extension = file.extension().string();
        if (extension == ".js") return "text/javascript";
        if (extension == ".css") return "text/css";
        if (extension == ".woff2") return "font/woff2";
        if (extension == ".woff") return "font/woff";
        if (extension == ".ttf") return "font/ttf";
        return "text/html; charset=utf-8";
    }

    // The body and type of a path, or nothing.
    std::optional<std::pair<std::string, std::string>> lookUp(const std::string& path) {
        std::lock_guard guard(lock_);
        paths_.push_back(path);
        if (const auto page = pages_.find(path); page != pages_.end())
            return std::make_pair(page->second, std::string("text/html; charset=utf-8"));
        for (const auto& [prefix, folder] : folders_) {
            if (path.rfind(prefix, 0) != 0 || path.find("..") != std::string::npos) continue;
            const std::filesystem::path file = folder / path.substr(prefix.size());
            std::ifstream in(file, std::ios::binary);
            if (!in) return std::nullopt;
            std::stringstream bytes;
            bytes << in.rdbuf();
            return std::make_pair(bytes.str(), type(file));
        }
        return std::nullopt;
    }

    void answer(int connection) {
        timeval wait{5, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        std::string received;
        char buffer[16384];
        while (received.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            received.append(buffer, static_cast<std::size_t>(n));
        }
        const std::size_t start = received.find(' ') + 1;
        std::string path = received.substr(start, received.find(' ', start) - start);
        path = path.substr(0, path.find('?'));
        const auto found = lookUp(path);
        const std::string body = found ? found->first : "not here";
        const std::string head = std::string(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                                 "\r\nContent-Type: " + (found ? found->second : "text/plain") +
                                 "\r\nContent-Length: " + std::to_string(body.size()) +
                                 "\r\nAccess-Control-Allow-Origin: *\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
        const std::string bytes = head + body;
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread accepting_;
    mutable std::mutex lock_;
    std::vector<std::thread> connections_;
    std::map<std::string, std::string> pages_;
    std::map<std::string, std::filesystem::path> folders_;
    std::vector<std::string> paths_;
};

}  // namespace nivlet::test
