#include "toolservers/AgentListing.h"

#include <algorithm>
#include <unordered_set>

#include "toolservers/AgentFit.h"
#include "toolservers/AgentText.h"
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

// One project's filing worked out in a single pass: the folders under each parent and the
// documents in each folder, each in the order the listing shows them. A listing of a project
// with many folders reads its folders and documents once, not once per folder.
class Layout {
public:
    Layout(const Project& project, const SummaryIndex& summaries) {
        for (const ProjectFolder& folder : project.folders) children_[folder.parentID].push_back(&folder);
        for (auto& [parent, folders] : children_)
            std::stable_sort(folders.begin(), folders.end(), [](const ProjectFolder* a, const ProjectFolder* b) {
                return Text::compareNames(a->name, b->name) < 0;
            });
        const Filing filing(project);
        for (const UUID& id : filing.candidates())
            if (const auto summary = summaries.find(id); summary != summaries.end())
                documents_[filing.folder(id)].push_back(summary->second);
        for (auto& [folder, documents] : documents_)
            std::stable_sort(documents.begin(), documents.end(), [](const LibrarySummary* a, const LibrarySummary* b) {
                return Text::compareNames(a->title, b->title) < 0;
            });
    }

    json documents(const std::optional<UUID>& folder) const {
        json entries = json::array();
        if (const auto filed = documents_.find(folder); filed != documents_.end())
            for (const LibrarySummary* summary : filed->second) entries.push_back(documentObject(*summary));
        return entries;
    }

    // Each folder once: a damaged chain of parents that loops must not list forever.
    json folders(const std::optional<UUID>& parent, std::unordered_set<UUID>& listed) const {
        json entries = json::array();
        const auto inside = children_.find(parent);
        if (inside == children_.end()) return entries;
        for (const ProjectFolder* folder : inside->second) {
            if (!listed.insert(folder->id).second) continue;
            entries.push_back({{"name", shown(folder->name)},
                               {"documents", documents(folder->id)},
                               {"folders", folders(folder->id, listed)}});
        }
        return entries;
    }

private:
    std::unordered_map<std::optional<UUID>, std::vector<const ProjectFolder*>> children_;
    std::unordered_map<std::optional<UUID>, std::vector<const LibrarySummary*>> documents_;
};

// The entries of a listing, as they are left out when even their shortest forms do not fit.
enum class Entry { project, folder, document };

// The texts an entry holds that may be cut: its name or title, and a project's linked folders.
std::vector<json*> listingEntryTexts(json& entry, Entry kind) {
    std::vector<json*> texts{&entry.at(kind == Entry::document ? "title" : "name")};
    if (kind == Entry::project)
        for (json& folder : entry.at("linked_folders")) texts.push_back(&folder);
    return texts;
}

// Every text of a listing: names, titles and linked folders, at any depth.
void collectTexts(json& list, Entry kind, std::vector<json*>& texts) {
    for (json& entry : list) {
        for (json* text : listingEntryTexts(entry, kind)) texts.push_back(text);
        if (kind == Entry::document) continue;
        collectTexts(entry.at("documents"), Entry::document, texts);
        collectTexts(entry.at("folders"), Entry::folder, texts);
    }
}

std::vector<json*> listingTexts(json& reply) {
    std::vector<json*> texts;
    collectTexts(reply.at("projects"), Entry::project, texts);
    return texts;
}

// What is kept of a listing that does not fit even with its texts at their shortest: the
// entries, walked project by project and each one's documents before its folders, while their
// shortest forms fit in `room`; the rest is counted.
struct Kept {
    std::size_t room;
    bool full = false;
    std::size_t projects = 0, folders = 0, documents = 0;

    // An entry on its own, its texts at their shortest and its lists empty, with its comma.
    static std::size_t shortest(json& entry, Entry kind) {
        std::size_t texts = 0;
        json bare = kind == Entry::document ? entry : json{{"documents", json::array()}, {"folders", json::array()}};
        for (json* text : listingEntryTexts(entry, kind)) texts += textSizes(*text).shortest;
        if (kind == Entry::document) bare["title"] = "";
        else bare["name"] = "";
        if (kind == Entry::project) bare["linked_folders"] = json::array();
        // Each linked folder's name at its shortest, its quotes and its comma.
        const std::size_t linked = kind == Entry::project ? entry.at("linked_folders").size() * 8 : 0;
        return carriedReply(bare) + texts + linked + 1;
    }

    void count(const json& entry, Entry kind) {
        ++(kind == Entry::project ? projects : kind == Entry::folder ? folders : documents);
        if (kind == Entry::document) return;
        for (const json& document : entry.at("documents")) count(document, Entry::document);
        for (const json& folder : entry.at("folders")) count(folder, Entry::folder);
    }

    void keep(json& list, Entry kind) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!full) {
                const std::size_t cost = shortest(list[i], kind);
                full = cost > room;
                if (!full) {
                    room -= cost;
                    if (kind == Entry::document) continue;
                    keep(list[i].at("documents"), Entry::document);
                    keep(list[i].at("folders"), Entry::folder);
                    continue;
                }
            }
            for (std::size_t j = i; j < list.size(); ++j) count(list[j], kind);
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i), list.end());
            return;
        }
    }
};

// Fits a listing that takes `total` bytes on the socket in the reply room: the longest names
// and titles are cut to one length, each saying how much of it is shown; when even their
// shortest forms do not fit, the last entries are left out and "left_out" counts them.
void fitListing(json& reply, std::size_t total) {
    std::size_t shortest = total;
    for (const json* text : listingTexts(reply)) {
        const TextSizes size = textSizes(*text);
        shortest -= size.whole - size.shortest;
    }
    if (shortest > replyRoom) {
        // The room for the entries: the reply without them, and "left_out" with its counts.
        Kept kept{replyRoom - carriedReply(json{{"projects", json::array()}}) - 256};
        kept.keep(reply.at("projects"), Entry::project);
        reply["left_out"] = {{"projects", kept.projects}, {"folders", kept.folders}, {"documents", kept.documents}};
        total = carriedReply(reply);
    }
    cutTextsToFit(listingTexts(reply), total, replyRoom);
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
    json reply = {{"projects", std::move(entries)}};
    std::string text = written(reply);
    const std::size_t total = carriedWritten(text);
    if (total <= replyRoom) return text;
    fitListing(reply, total);
    return written(reply);
}

json projectEntry(const Project& project, const SummaryIndex& summaries) {
    json linked = json::array();
    for (const ProjectSource& source : project.linkedFolders())
        if (const auto folder = source.folder()) linked.push_back(shown(folder->name()));
    const Layout layout(project, summaries);
    std::unordered_set<UUID> listed;
    return {{"name", shown(project.name)},
            {"linked_folders", std::move(linked)},
            {"documents", layout.documents(std::nullopt)},
            {"folders", layout.folders(std::nullopt, listed)}};
}

json folderEntries(const Project& project, const std::optional<UUID>& parent, const SummaryIndex& summaries) {
    std::unordered_set<UUID> listed;
    return Layout(project, summaries).folders(parent, listed);
}

json documentEntries(const Project& project, const std::optional<UUID>& folder, const SummaryIndex& summaries) {
    return Layout(project, summaries).documents(folder);
}

}  // namespace nivlet::AgentLibrary
