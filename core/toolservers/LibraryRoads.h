#pragma once

#include <list>
#include <mutex>

#include "toolservers/AgentRoads.h"
#include "platform/Date.h"

namespace nivlet {

class LibraryStore;

// The agent tools' reach into the reader's library: each operation is one call of the
// store, which runs it on its own queue, so calls from several connections at once take
// their turns there.
class LibraryRoads final : public AgentRoads {
public:
    LibraryRoads(LibraryStore& store, Clock now);

    std::vector<Project> projects() override;
    // The library's summaries; an unreadable library lists nothing (the error is logged).
    std::vector<LibrarySummary> documents() override;
    Project makeProject(const std::string& named) override;
    ProjectFolder makeFolder(const std::string& named, const UUID& project, const std::optional<UUID>& parent) override;
    void renameFolder(const UUID& folder, const std::string& name) override;
    void moveDocument(const UUID& document, const UUID& project, const std::optional<UUID>& folder) override;
    std::vector<MarginThread> threads(const LibrarySummary& summary) override;
    std::optional<Document> document(const LibrarySummary& summary) override;
    // Keeps the last `readableKept` documents read, each while its summary's title, source and
    // blocks hash stay the same.
    std::shared_ptr<const Document> readable(const LibrarySummary& summary) override;
    std::vector<Highlight> highlights(const LibrarySummary& summary) override;
    std::int64_t propose(const std::vector<BlockProposal>& proposals, const std::string& asked,
                         const Document& document) override;

    static constexpr std::size_t readableKept = 2;

private:
    struct Readable {
        LibrarySummary summary;
        std::shared_ptr<const Document> document;
    };

    LibraryStore& store_;
    Clock now_;
    std::mutex readableLock_;
    std::list<Readable> readables_;  // most recently read first
};

}  // namespace nivlet
