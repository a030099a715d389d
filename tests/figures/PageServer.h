#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ConnectionThreads.h"

namespace nivlet::test {

// Serves pages and folders of files to a browser on 127.0.0.1 (a system-chosen port), one thread
// per connection, and keeps the path of every request. Everything it serves may be read from any
// origin, as the app's asset origin allows its files to the figures' sandboxed frames.
class PageServer {
public:
    PageServer() = default;
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    std::string base() const { return "http://127.0.0.1:" + std::to_string(connections_.port()); }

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
    // Requests for paths under `prefix` go to `received`, with the rest of their target (the
    // query too), on the connection's thread; they are answered with no content.
    void listen(const std::string& prefix, std::function<void(const std::string&)> received) {
        std::lock_guard guard(lock_);
        listeners_[prefix] = std::move(received);
    }

private:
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
        const std::string received = ConnectionThreads::requestHead(connection);
        if (received.empty()) return;
        const std::size_t start = received.find(' ') + 1;
        std::string path = received.substr(start, received.find(' ', start) - start);
        if (const auto heard = listenerFor(path)) {
            heard->second(path.substr(heard->first.size()));
            ConnectionThreads::sendAll(connection, "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
            return;
        }
        path = path.substr(0, path.find('?'));
        const auto found = lookUp(path);
        const std::string body = found ? found->first : "not here";
        const std::string head = std::string(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                                 "\r\nContent-Type: " + (found ? found->second : "text/plain") +
                                 "\r\nContent-Length: " + std::to_string(body.size()) +
                                 "\r\nAccess-Control-Allow-Origin: *\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
        ConnectionThreads::sendAll(connection, head + body);
    }

    std::optional<std::pair<std::string, std::function<void(const std::string&)>>> listenerFor(const std::string& path) {
        std::lock_guard guard(lock_);
        for (const auto& [prefix, received] : listeners_)
            if (path.rfind(prefix, 0) == 0) return std::make_pair(prefix, received);
        return std::nullopt;
    }

    mutable std::mutex lock_;
    std::map<std::string, std::function<void(const std::string&)>> listeners_;
    std::map<std::string, std::string> pages_;
    std::map<std::string, std::filesystem::path> folders_;
    std::vector<std::string> paths_;
    ConnectionThreads connections_{[this](int connection) { answer(connection); }};
};

}  // namespace nivlet::test
