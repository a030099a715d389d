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
#include "platform/FileDescriptor.h"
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

UUID idOf(std::string_view option, const std::string& given) {
    const std::optional<UUID> id = UUID::parse(given);
    if (!id) throw UsageFault{std::string(option) + " needs a document id, not " + Arguments::quoted(given)};
    return *id;
}

ToolsRequest request(Arguments in) {
    ToolsRequest out;
    std::vector<std::string> configs;
    while (!in.done()) {
        if (const auto document = in.value("--document")) {
            out.document = idOf("--document", *document);
        } else if (const auto chosen = in.value("--in")) {
            out.chosen.insert(idOf("--in", *chosen));
        } else if (const auto edited = in.value("--edit")) {
            if (in.done()) throw UsageFault{"--edit needs a document id and a request"};
            out.edit = std::make_pair(idOf("--edit", *edited), in.word());
        } else if (const auto folder = in.value("--folder")) {
            out.folders.push_back(*folder);
        } else if (const auto calls = in.value("--calls")) {
            out.calls = wholeNumber("--calls", *calls, 1, 1000000);
        } else if (in.flag("--confirmed")) {
            out.confirmed = true;
        } else {
            configs.push_back(in.word());
        }
    }
    if (configs.size() != 1) throw UsageFault{"tools takes one CONFIG file"};
    if (out.document && !out.chosen.empty()) throw UsageFault{"give --document or --in, not both"};
    out.config = configs[0];
    return out;
}

// The MCP configuration naming the session's URL, in a new file only its owner can read: the
// URL holds the session's token, so it is never printed or passed on a command line.
bool writeConfig(const std::string& path, const ToolEndpoint& endpoint) {
    const json config{{"mcpServers", {{"library", {{"type", "http"}, {"url", endpoint.url}}}}}};
    const std::string text = Json::write(config) + "\n";
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.open()) return false;
    const bool written = ::write(file.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return file.close() && written;
}

int serveTools(LibraryStore& store, const ToolsRequest& asked) {
    std::vector<FolderSource> folders;
    for (const std::string& path : asked.folders) {
        try {
            const LinkedFolder linked = FolderCheck::attach(path);
            folders.push_back(FolderSource{linked.path, linked.files});
        } catch (const std::exception& error) {
            std::cerr << "nivlet-library: " << shown(path) << ": " << error.what() << "\n";
            return 1;
        }
    }
    store.open();
    LibraryToolSession::Scope scope = asked.document        ? LibraryToolSession::Scope::document(*asked.document)
                                      : !asked.chosen.empty() ? LibraryToolSession::Scope::documents(asked.chosen)
                                                               : LibraryToolSession::Scope::library();
    auto session = std::make_shared<LibraryToolSession>(store, std::move(scope), asked.confirmed, folders);
    session->callLimit = asked.calls;
    std::optional<Document> updated;
    if (asked.edit) {
        const std::optional<LibraryEntry> entry = store.loadEntry(asked.edit->first);
        if (!entry) {
            std::cerr << "nivlet-library: no document has the id " << asked.edit->first.string() << "\n";
            return 1;
        }
        updated = entry->document;
        session->edit(*updated, asked.edit->second);
    }

    // The server's threads start with these signals blocked; this thread waits for them.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    LibraryToolServer& server = LibraryToolServer::shared();
    const ToolEndpoint endpoint = server.registerSession(session);
    if (!writeConfig(asked.config, endpoint)) {
        std::cerr << "nivlet-library: cannot make " << shown(asked.config) << ": " << std::strerror(errno)
                  << " (it must not exist yet)\n";
        server.unregister(endpoint);
        return 1;
    }
    std::cout << "serving the library's tools; MCP configuration in " << shown(asked.config)
              << "; stop with Ctrl-C" << std::endl;
    int signal = 0;
    sigwait(&stops, &signal);
    const int status = signal == SIGINT ? interruptedStatus : 0;
    server.unregister(endpoint);
    std::filesystem::remove(asked.config);
    std::cout << "stopped after " << session->searches() << " tool calls";
    if (const auto lost = session->lost()) std::cout << "; " << *lost;
    std::cout << std::endl;
    if (updated) {
        const std::int64_t placed = store.placeProposals(session->proposals(), asked.edit->second, *updated);
        std::cout << placed << (placed == 1 ? " proposal" : " proposals") << " placed for the reader to accept or reject"
                  << std::endl;
    }
    return status;
}

}  // namespace

CommandWork toolsCommand(Arguments arguments) {
    const ToolsRequest asked = request(std::move(arguments));
    return [asked](LibraryStore& store) { return serveTools(store, asked); };
}

}  // namespace nivlet::tools
