#include "ai/AgentListing.h"

#include <algorithm>
#include <unordered_set>

#include "ai/AgentText.h"
#include "model/DocumentType.h"
#include "platform/NameOrder.h"

namespace nivlet::AgentLibrary {

namespace {

// Where each document of a project is filed: the first page that holds it decides (a page
// under another page sits in that page's folder, one level followed), else the first source.
class Filing {
public:
    explicit Filing(const Project& project) : project_(project) {
        for (const ProjectPage& page : project.pages) {
            pageOfDocument_.try_emplace(page.documentID, &page);
            pageWithID_.try_emplace(page.id, &page);
        }
        for (const ProjectSource& source : project.sources)
            if (const auto id = source.documentID()) sourceOfDocument_.try_emplace(*id, &source);
    }

    // Pages first, then the other documents, each in the project's order.
    std::vector<UUID> candidates() const {
        std::vector<UUID> ids;
        for (const ProjectPage& page : project_.pages) ids.push_back(page.documentID);
        for (const UUID& id : project_.documentSources()) ids.push_back(id);
        return ids;
    }

    std::optional<UUID> folder(const UUID& document) const {
        if (const auto page = pageOfDocument_.find(document); page != pageOfDocument_.end()) {
            if (!page->second->parentID) return page->second->folderID;
            const auto parent = pageWithID_.find(*page->second->parentID);
            return parent == pageWithID_.end() ? std::nullopt : parent->second->folderID;
        }
        const auto source = sourceOfDocument_.find(document);
        return source == sourceOfDocument_.end() ? std::nullopt : source->second->folderID;
    }

private:
    const Project& project_;
    std::unordered_map<UUID, const ProjectPage*> pageOfDocument_;
    std::unordered_map<UUID, const ProjectPage*> pageWithID_;
    std::unordered_map<UUID, const ProjectSource*> sourceOfDocument_;
};

json documentObject(const LibrarySummary& summary) {
    return {{"id", summary.id.string()},
            {"title", shown(summary.title)},
            {"type", std::string(rawValue(documentType(summary.source)))}};
}

json folderObjects(const Project& project, const std::optional<UUID>& parent, const SummaryIndex& summaries,
                   std::unordered_set<UUID>& listed) {
    json entries = json::array();
    for (const ProjectFolder& folder : project.children(parent)) {
        // Each folder once: a damaged chain of parents that loops must not list forever.
        if (!listed.insert(folder.id).second) continue;
        entries.push_back({{"name", shown(folder.name)},
                           {"documents", documentEntries(project, folder.id, summaries)},
                           {"folders", folderObjects(project, folder.id, summaries, listed)}});
    }
    return entries;
}

}  // namespace

SummaryIndex indexed(const std::vector<LibrarySummary>& summaries) {
    SummaryIndex index;
    index.reserve(summaries.size());
    for (const LibrarySummary& summary : summaries) index.try_emplace(summary.id, &summary);
    return index;
}

std::string listing(const std::vector<Project>& projects, const std::vector<LibrarySummary>& documents) {
    const SummaryIndex summaries = indexed(documents);
    json entries = json::array();
    for (const Project& project : projects) entries.push_back(projectEntry(project, summaries));
    return written({{"projects", std::move(entries)}});
}

json projectEntry(const Project& project, const SummaryIndex& summaries) {
    json linked = json::array();
    for (const ProjectSource& source : project.linkedFolders())
        if (const auto folder = source.folder()) linked.push_back(shown(folder->name()));
    return {{"name", shown(project.name)},
            {"linked_folders", std::move(linked)},
            {"documents", documentEntries(project, std::nullopt, summaries)},
            {"folders", folderEntries(project, std::nullopt, summaries)}};
}

json folderEntries(const Project& project, const std::optional<UUID>& parent, const SummaryIndex& summaries) {
    std::unordered_set<UUID> listed;
    return folderObjects(project, parent, summaries, listed);
}

json documentEntries(const Project& project, const std::optional<UUID>& folder, const SummaryIndex& summaries) {
    const Filing filing(project);
    std::vector<const LibrarySummary*> kept;
    for (const UUID& id : filing.candidates()) {
        if (filing.folder(id) != folder) continue;
        if (const auto summary = summaries.find(id); summary != summaries.end()) kept.push_back(summary->second);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const LibrarySummary* a, const LibrarySummary* b) {
        return Text::compareNames(a->title, b->title) < 0;
    });
    json entries = json::array();
    for (const LibrarySummary* summary : kept) entries.push_back(documentObject(*summary));
    return entries;
}

}  // namespace nivlet::AgentLibrary
