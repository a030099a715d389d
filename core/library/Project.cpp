// The records of projects and the pure questions the sidebar, the agent tools and the
// store's callers ask of one project: order of folders, paths, depths, the page tree.

#include "library/Project.h"

#include <algorithm>
#include <unordered_map>

#include "platform/NameOrder.h"
#include "platform/Text.h"

namespace nivlet {

// Cuts trailing slashes from a view and leaves `path` itself as it was. The loop stops at one
// character so that the root survives: "/a/b//" gives "b", "//" gives "/", and an empty path gives
// an empty name.
std::string FolderSource::name() const {
    std::string_view text = path;
    while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
    if (text == "/") return "/";
    const auto slash = text.rfind('/');
    return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

std::optional<UUID> ProjectSource::documentID() const {
    if (const auto* document = std::get_if<UUID>(&kind)) return *document;
    return std::nullopt;
}

std::optional<FolderSource> ProjectSource::folder() const {
    if (const auto* folder = std::get_if<FolderSource>(&kind)) return *folder;
    return std::nullopt;
}

// The bytes pass through Text::validUTF8 before the trim. The result may be empty, and callers
// that need a name must test for that, as ProjectRows::rename does.
std::string Project::trimmedName(std::string_view name) {
    return std::string(Text::trimmed(Text::validUTF8(name), Text::isWhitespaceOrNewline));
}

namespace {

// The first folder of the list with each id.
std::unordered_map<UUID, const ProjectFolder*> foldersByID(const std::vector<ProjectFolder>& folders) {
    std::unordered_map<UUID, const ProjectFolder*> out;
    // emplace leaves an existing key alone, which is how the first of two equal ids wins. The
    // pointers lead into `folders`, so the map must not outlive that list or a change to it.
    for (const ProjectFolder& folder : folders) out.emplace(folder.id, &folder);
    return out;
}

// The ids of the folders whose parent is each folder, in list order.
std::unordered_map<UUID, std::vector<UUID>> childIDs(const std::vector<ProjectFolder>& folders) {
    std::unordered_map<UUID, std::vector<UUID>> out;
    for (const ProjectFolder& folder : folders) {
        // Top-level folders are entered under no key, and a folder without subfolders has no
        // entry, so lookups must allow for a miss.
        if (folder.parentID) out[*folder.parentID].push_back(folder.id);
    }
    return out;
}

}  // namespace

std::vector<ProjectFolder> Project::children(const std::optional<UUID>& parent) const {
    std::vector<ProjectFolder> out;
    for (const ProjectFolder& folder : folders) {
        // Two absent values compare equal, so an absent `parent` picks the top-level folders.
        if (folder.parentID == parent) out.push_back(folder);
    }
    std::stable_sort(out.begin(), out.end(), [](const ProjectFolder& a, const ProjectFolder& b) {
        return Text::compareNames(a.name, b.name) < 0;
    });
    return out;
}

namespace {

// The folder's path through a map of the project's folders by id; a chain of parents that
// loops (damaged data) stops once it holds more names than the project has folders.
std::string pathThrough(const std::unordered_map<UUID, const ProjectFolder*>& byID, const UUID& folder) {
    // Collected from the folder upwards and joined in reverse below. The views point at the names
    // held by the project's folders.
    std::vector<std::string_view> names;
    std::optional<UUID> current = folder;
    while (current) {
        const auto found = byID.find(*current);
        // Also ends at a parent id that names no folder; the path then starts at the highest
        // folder found. With two folders that are each other's parent, the walk stops after three
        // names.
        if (found == byID.end() || names.size() > byID.size()) break;
        names.push_back(found->second->name);
        current = found->second->parentID;
    }
    std::string out;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (!out.empty()) out += " / ";
        out += *name;
    }
    return out;
}

}  // namespace

std::string Project::path(const UUID& folder) const { return pathThrough(foldersByID(folders), folder); }

// Names may repeat, so several folders can share one path and the caller must be ready for more
// than one id. The map is built once here, whereas path() builds it anew on every call.
std::vector<UUID> Project::foldersAt(std::string_view path) const {
    const auto byID = foldersByID(folders);
    std::vector<UUID> out;
    for (const ProjectFolder& folder : folders)
        if (pathThrough(byID, folder.id) == path) out.push_back(folder.id);
    return out;
}

std::vector<UUID> Project::documentSources() const {
    std::vector<UUID> out;
    for (const ProjectSource& source : sources) {
        if (const auto document = source.documentID()) out.push_back(*document);
    }
    return out;
}

std::vector<ProjectSource> Project::linkedFolders() const {
    std::vector<ProjectSource> out;
    for (const ProjectSource& source : sources) {
        if (source.folder()) out.push_back(source);
    }
    return out;
}

std::int64_t Project::count() const {
    return static_cast<std::int64_t>(documentSources().size() + pages.size());
}

// documentID() is absent for a linked folder, so such a source never equals the document asked
// for.
bool Project::contains(const UUID& document) const {
    const auto isIt = [&](const ProjectPage& page) { return page.documentID == document; };
    if (std::any_of(pages.begin(), pages.end(), isIt)) return true;
    return std::any_of(sources.begin(), sources.end(),
                       [&](const ProjectSource& source) { return source.documentID() == document; });
}

// Pages are searched before the other documents. An absent result can mean the top level, a parent
// page that was not found, or a document the project does not hold; contains() tells the last case
// apart.
std::optional<UUID> Project::folder(const UUID& document) const {
    const auto page = std::find_if(pages.begin(), pages.end(),
                                   [&](const ProjectPage& p) { return p.documentID == document; });
    if (page != pages.end()) {
        if (!page->parentID) return page->folderID;
        // The parent's folder decides, and the child's own folderID is not consulted. `parentID`
        // names a filing row, so it is matched with `id` and not with `documentID`.
        const auto parent = std::find_if(pages.begin(), pages.end(),
                                         [&](const ProjectPage& p) { return p.id == *page->parentID; });
        return parent != pages.end() ? parent->folderID : std::nullopt;
    }
    for (const ProjectSource& source : sources) {
        if (source.documentID() == document) return source.folderID;
    }
    return std::nullopt;
}

// The answer is the id of a filing row, not of a document. A document that is filed as a source
// and not as a page gives nothing.
std::optional<UUID> Project::parentRow(const UUID& document) const {
    for (const ProjectPage& page : pages) {
        if (page.documentID == document) return page.parentID.value_or(page.id);
    }
    return std::nullopt;
}

// The pointer leads into `projects`, so it holds only while that vector lives and is not changed;
// null when no project has the document.
const Project* Project::home(const UUID& document, const std::vector<Project>& projects) {
    for (const Project& project : projects) {
        if (project.contains(document)) return &project;
    }
    return nullptr;
}

// Children are grouped first, so a child may stand anywhere in `pages`, even before its parent.
// Pages A, B and A1 (under A) come out as A, A1, B. Just one level is followed: a page under A1 is
// grouped but never fetched.
std::vector<ProjectPage> Project::tree() const {
    std::unordered_map<UUID, std::vector<const ProjectPage*>> childPages;
    for (const ProjectPage& page : pages) {
        if (page.parentID) childPages[*page.parentID].push_back(&page);
    }
    std::vector<ProjectPage> out;
    for (const ProjectPage& page : pages) {
        if (page.parentID) continue;
        out.push_back(page);
        if (const auto found = childPages.find(page.id); found != childPages.end()) {
            for (const ProjectPage* child : found->second) out.push_back(*child);
        }
    }
    return out;
}

// The starting id is in the result even when it names no folder of the project.
std::unordered_set<UUID> Project::subtree(const UUID& folder) const {
    const auto below = childIDs(folders);
    std::unordered_set<UUID> out{folder};
    std::vector<UUID> work{folder};
    while (!work.empty()) {
        const UUID id = work.back();
        work.pop_back();
        const auto found = below.find(id);
        if (found == below.end()) continue;
        for (const UUID& child : found->second) {
            // Only an id seen for the first time is queued, so a loop of parents runs out of work
            // and the walk ends.
            if (out.insert(child).second) work.push_back(child);
        }
    }
    return out;
}

// Counts the steps upwards: in "Top / Middle / Folder" the last has depth 3. A parent id that
// names no folder ends the count at the steps taken so far.
std::int64_t Project::depth(const UUID& folder) const {
    const auto byID = foldersByID(folders);
    const auto guard = static_cast<std::int64_t>(folders.size());
    std::int64_t depth = 0;
    std::optional<UUID> current = folder;
    while (current) {
        const auto found = byID.find(*current);
        // With two folders that are each other's parent the guard is 2, and the walk ends with a
        // depth of 3.
        if (found == byID.end() || depth > guard) break;
        current = found->second->parentID;
        ++depth;
    }
    return depth;
}

// A folder with a child and a grandchild goes through three non-empty levels and gives 3. An id
// that names no folder gives 1, where depth() gives 0.
std::int64_t Project::height(const UUID& folder) const {
    // Level by level, each folder once: a loop of parents in damaged data ends the walk
    // instead of recursing without end.
    const auto below = childIDs(folders);
    std::unordered_set<UUID> seen{folder};
    std::vector<UUID> level{folder};
    std::int64_t height = 0;
    while (!level.empty()) {
        ++height;
        std::vector<UUID> next;
        for (const UUID& id : level) {
            const auto found = below.find(id);
            if (found == below.end()) continue;
            for (const UUID& child : found->second) {
                if (seen.insert(child).second) next.push_back(child);
            }
        }
        level = std::move(next);
    }
    return height;
}

// The sentence goes to the base class as the error's text, while the case is kept for comparing.
ProjectError::ProjectError(Case errorCase) : Error(std::string(description(errorCase))), case_(errorCase) {}

std::string_view ProjectError::description(Case errorCase) {
    switch (errorCase) {
        case Case::noProject: return "That project is gone";
        case Case::noDocument: return "That document is gone";
        case Case::noPage: return "That page is gone";
        case Case::noFolder: return "That folder is gone";
        case Case::nestsTooDeep: return "Pages nest one level";
        // The 3 is written out here, so it has to change together with ProjectFolder::deepest.
        case Case::foldersTooDeep: return "Folders nest 3 levels";
    }
    // Reached only by a value outside the enumeration, as each named case returns above.
    return "";
}

}  // namespace nivlet
