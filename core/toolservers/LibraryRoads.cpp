#include "toolservers/LibraryRoads.h"

#include <algorithm>

#include "library/BlockHash.h"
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

namespace {

// What get_document shows of a document and its summary repeats: a document whose summary
// still gives these is the one read before.
bool readsAlike(const LibrarySummary& a, const LibrarySummary& b) {
    return a.id == b.id && a.title == b.title && a.source == b.source && a.blocksHash == b.blocksHash;
}

}  // namespace

std::shared_ptr<const Document> LibraryRoads::readable(const LibrarySummary& summary) {
    {
        std::lock_guard guard(readableLock_);
        const auto kept = std::find_if(readables_.begin(), readables_.end(),
                                       [&](const Readable& each) { return readsAlike(each.summary, summary); });
        if (kept != readables_.end()) {
            readables_.splice(readables_.begin(), readables_, kept);
            return kept->document;
        }
    }
    std::optional<Document> whole = document(summary);
    if (!whole) return nullptr;
    auto shared = std::make_shared<const Document>(std::move(*whole));
    // Kept only when it is the document the summary describes, not one saved since.
    if (shared->title != summary.title || shared->source.kind != summary.source.kind ||
        blocksHash(*shared) != summary.blocksHash)
        return shared;
    std::lock_guard guard(readableLock_);
    std::erase_if(readables_, [&](const Readable& each) { return each.summary.id == summary.id; });
    readables_.push_front({summary, shared});
    if (readables_.size() > readableKept) readables_.pop_back();
    return shared;
}

std::vector<Highlight> LibraryRoads::highlights(const LibrarySummary& summary) { return store_.highlights(summary.id); }

std::int64_t LibraryRoads::propose(const std::vector<BlockProposal>& proposals, const std::string& asked,
                                   const Document& document) {
    return store_.placeProposals(proposals, asked, document);
}

}  // namespace nivlet
