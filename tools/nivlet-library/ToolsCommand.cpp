#include "ToolsCommand.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <set>

#include "Shown.h"
#include "toolservers/LibraryToolServer.h"
#include "toolservers/LibraryToolSession.h"
#include "citations/FolderCheck.h"
#include "library/LibraryEntry.h"
#include "library/LibraryStore.h"
#include "platform/Json.h"

namespace nivlet::tools {

namespace {

struct ToolsRequest {
    std::optional<UUID> document;
    std::set<UUID> chosen;
    std::vector<std::string> folders;
    std::optional<std::pair<UUID, std::string>> edit;  // the document being updated and the request
    std::int64_t calls = LibraryToolSession::defaultCallLimit;
    bool confirmed = false;
    std::string config;
};

std::optional<ToolsRequest> request(const std::vector<std::string>& arguments) {
    ToolsRequest out;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& given = arguments[i];
        const bool valued = given == "--document" || given == "--in" || given == "--folder" || given == "--calls";
        if (valued && i + 1 >= arguments.size()) return std::nullopt;
        if (given == "--document" || given == "--in") {
            const std::optional<UUID> id = UUID::parse(arguments[++i]);
            if (!id) return std::nullopt;
            if (given == "--document") out.document = id;
            else out.chosen.insert(*id);
        } else if (given == "--edit") {
            if (i + 2 >= arguments.size()) return std::nullopt;
            const std::optional<UUID> id = UUID::parse(arguments[i + 1]);
            if (!id) return std::nullopt;
            out.edit = std::make_pair(*id, arguments[i + 2]);
            i += 2;
        } else if (given == "--folder") {
            out.folders.push_back(arguments[++i]);
        } else if (given == "--calls") {
            const std::string& count = arguments[++i];
            const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), out.calls);
            if (error != std::errc() || end != count.data() + count.size() || out.calls < 1) return std::nullopt;
        } else if (given == "--confirmed") {
            out.confirmed = true;
        } else if (out.config.empty() && !given.starts_with("--")) {
            out.config = given;
        } else {
            return std::nullopt;
        }
    }
    if (out.config.empty() || (out.document && !out.chosen.empty())) return std::nullopt;
    return out;
}

// The MCP configuration naming the session's URL, in a new file only its owner can read: the
// URL holds the session's token, so it is never printed or passed on a command line.
bool writeConfig(const std::string& path, const ToolEndpoint& endpoint) {
    const json config{{"mcpServers", {{"library", {{"type", "http"}, {"url", endpoint.url}}}}}};
    const std::string text = Json::write(config) + "\n";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && written;
}

}  // namespace

int serveTools(LibraryStore& store, const std::vector<std::string>& arguments) {
    const std::optional<ToolsRequest> asked = request(arguments);
    if (!asked) {
        std::cerr << "usage: nivlet-library [--library FOLDER]\n" << toolsUsage;
        return 2;
    }
    std::vector<FolderSource> folders;
    for (const std::string& path : asked->folders) {
        try {
            const LinkedFolder linked = FolderCheck::attach(path);
            folders.push_back(FolderSource{linked.path, linked.files});
        } catch (const std::exception& error) {
            std::cerr << "nivlet-library: " << shown(path) << ": " << error.what() << "\n";
            return 1;
        }
    }
    store.open();
    LibraryToolSession::Scope scope = asked->document        ? LibraryToolSession::Scope::document(*asked->document)
                                      : !asked->chosen.empty() ? LibraryToolSession::Scope::documents(asked->chosen)
                                                               : LibraryToolSession::Scope::library();
    auto session = std::make_shared<LibraryToolSession>(store, std::move(scope), asked->confirmed, folders);
    session->callLimit = asked->calls;
    std::optional<Document> updated;
    if (asked->edit) {
        const std::optional<LibraryEntry> entry = store.loadEntry(asked->edit->first);
        if (!entry) {
            std::cerr << "nivlet-library: no document has the id " << asked->edit->first.string() << "\n";
            return 1;
        }
        updated = entry->document;
        session->edit(*updated, asked->edit->second);
    }

    // The server's threads start with these signals blocked; this thread waits for them.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    LibraryToolServer& server = LibraryToolServer::shared();
    const ToolEndpoint endpoint = server.registerSession(session);
    if (!writeConfig(asked->config, endpoint)) {
        std::cerr << "nivlet-library: cannot make " << shown(asked->config) << ": " << std::strerror(errno)
                  << " (it must not exist yet)\n";
        server.unregister(endpoint);
        return 1;
    }
    std::cout << "serving the library's tools; MCP configuration in " << shown(asked->config)
              << "; stop with Ctrl-C" << std::endl;
    int signal = 0;
    sigwait(&stops, &signal);
    server.unregister(endpoint);
    std::filesystem::remove(asked->config);
    std::cout << "stopped after " << session->searches() << " tool calls";
    if (const auto lost = session->lost()) std::cout << "; " << *lost;
    std::cout << std::endl;
    if (updated) {
        const std::int64_t placed = store.placeProposals(session->proposals(), asked->edit->second, *updated);
        std::cout << placed << (placed == 1 ? " proposal" : " proposals") << " placed for the reader to accept or reject"
                  << std::endl;
    }
    return 0;
}

}  // namespace nivlet::tools
