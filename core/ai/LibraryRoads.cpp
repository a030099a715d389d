#include "ai/LibraryRoads.h"

#include "library/LibraryStore.h"
#include "platform/SystemLog.h"
#include "system/AppIdentity.h"

namespace nivlet {

LibraryRoads::LibraryRoads(LibraryStore& store, Clock now) : store_(store), now_(std::move(now)) {}

std::vector<Project> LibraryRoads::projects() { return store_.projects(); }

std::vector<LibrarySummary> LibraryRoads::documents() {
    try {
        return store_.summaries();
    } catch (const std::exception& error) {
        SystemLog::error({AppIdentity::releaseBundleID(), "agent", std::string("library unreadable: ") + error.what()});
        return {};
    }
}

Project LibraryRoads::makeProject(const std::string& named) { return store_.createProject(named, 0, now_()); }

ProjectFolder LibraryRoads::makeFolder(const std::string& named, const UUID& project,
                                       const std::optional<UUID>& parent) {
    return store_.createFolder(named, project, parent, now_());
}

void LibraryRoads::renameFolder(const UUID& folder, const std::string& name) { store_.renameFolder(folder, name); }

void LibraryRoads::moveDocument(const UUID& document, const UUID& project, const std::optional<UUID>& folder) {
    store_.moveDocument(document, project, folder);
}

std::vector<MarginThread> LibraryRoads::threads(const LibrarySummary& summary) { return store_.marginThreads(summary.id); }

std::optional<Document> LibraryRoads::document(const LibrarySummary& summary) {
    std::optional<LibraryEntry> entry = store_.loadEntry(summary.id);
    if (!entry) return std::nullopt;
    return std::move(entry->document);
}

std::vector<Highlight> LibraryRoads::highlights(const LibrarySummary& summary) { return store_.highlights(summary.id); }

std::int64_t LibraryRoads::propose(const std::vector<BlockProposal>& proposals, const std::string& asked,
                                   const Document& document) {
    return store_.placeProposals(proposals, asked, document);
}

}  // namespace nivlet
