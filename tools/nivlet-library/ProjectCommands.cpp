// nivlet-library's project commands: the tree of projects, folders and documents, and
// making, renaming, moving and deleting projects and folders.

#include "ProjectCommands.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "DocumentNames.h"
#include "library/SidebarTree.h"
#include "Shown.h"
#include "platform/Calendar.h"

namespace nivlet::tools {

const char* const projectUsage =
    "\n"
    "PROJECT is a project's id, or its name when no other project has it; FOLDER a folder's id, or\n"
    "its path in its project (\"Top / Inner\") when no other folder there has it:\n"
    "  projects        list every project with its folders, pages, documents and linked folders,\n"
    "                  projects, folders and documents with their ids\n"
    "  new-project NAME\n"
    "  rename-project PROJECT NAME\n"
    "  delete-project PROJECT [TARGET]\n"
    "                  delete PROJECT; its documents and highlights go to the project TARGET,\n"
    "                  else to the oldest other project (or a new one, Reading)\n"
    "  new-folder PROJECT NAME [FOLDER]   make a folder at the top of PROJECT or inside FOLDER\n"
    "  rename-folder PROJECT FOLDER NAME\n"
    "  move-folder PROJECT FOLDER TARGET [PARENT]\n"
    "                  move FOLDER, with everything in it, to the top of the project TARGET or\n"
    "                  into its folder PARENT\n"
    "  delete-folder PROJECT FOLDER   what FOLDER holds moves one level up\n"
    "  file DOCUMENT PROJECT [FOLDER] move a document (with its child pages) into a project\n";

namespace {

// What tells one of several of a name apart: when it was made.
std::string madeOn(Date date) { return "made " + Calendar::current().format(date, "yMMMdjmm"); }

std::string counted(std::int64_t count) {
    return "(" + std::to_string(count) + (count == 1 ? " document)" : " documents)");
}

}  // namespace

const Project& projectNamed(const std::vector<Project>& projects, const std::string& name) {
    const auto id = UUID::parse(name);
    std::vector<const Project*> named;
    for (const Project& project : projects) {
        if (id ? project.id == *id : project.name == name) named.push_back(&project);
    }
    if (named.empty()) throw Error("no project named " + shown(name));
    if (named.size() > 1) {
        std::vector<std::string> candidates;
        for (const Project* project : named)
            candidates.push_back(project->id.string() + "  " + counted(project->count()) + "  " + madeOn(project->createdAt));
        throw SharedName(std::to_string(named.size()) + " projects are named " + shown(name) + "; name one by its id:",
                         std::move(candidates));
    }
    return *named.front();
}

namespace {

struct Arity {
    std::size_t least;
    std::size_t most;
    std::optional<std::size_t> name = std::nullopt;  // the place of the NAME it gives, if any
};

const std::unordered_map<std::string, Arity>& arities() {
    static const std::unordered_map<std::string, Arity> made{
        {"projects", {0, 0}},         {"new-project", {1, 1, 0}},   {"rename-project", {2, 2, 1}},
        {"delete-project", {1, 2}},   {"new-folder", {2, 3, 1}},    {"rename-folder", {3, 3, 2}},
        {"move-folder", {3, 4}},      {"delete-folder", {2, 2}},    {"file", {2, 3}},
    };
    return made;
}

// A folder of the project by id, else by its path.
UUID folderNamed(const Project& project, const std::string& name) {
    const auto id = UUID::parse(name);
    std::unordered_set<UUID> atPath;
    if (!id)
        for (const UUID& found : project.foldersAt(name)) atPath.insert(found);
    std::vector<const ProjectFolder*> named;
    for (const ProjectFolder& folder : project.folders) {
        if (id ? folder.id == *id : atPath.contains(folder.id)) named.push_back(&folder);
    }
    if (named.empty()) throw Error(shown(project.name) + " has no folder named " + shown(name));
    if (named.size() > 1) {
        std::vector<std::string> candidates;
        for (const ProjectFolder* folder : named) candidates.push_back(folder->id.string() + "  " + madeOn(folder->createdAt));
        throw SharedName(std::to_string(named.size()) + " folders of " + shown(project.name) + " are " + shown(name) +
                             "; name one by its id:",
                         std::move(candidates));
    }
    return named.front()->id;
}

std::optional<UUID> optionalFolder(const Project& project, const std::vector<std::string>& arguments,
                                   std::size_t index) {
    if (index >= arguments.size()) return std::nullopt;
    return folderNamed(project, arguments[index]);
}

// Whether filing `document` in `folder` of `project` would change nothing: it is there already,
// and not as a page under another page (filing takes a page from under its parent).
bool filedThere(const Project& project, const UUID& document, const std::optional<UUID>& folder) {
    const auto page = std::find_if(project.pages.begin(), project.pages.end(),
                                   [&](const ProjectPage& p) { return p.documentID == document; });
    if (page != project.pages.end() && page->parentID) return false;
    return project.contains(document) && project.folder(document) == folder;
}

// A document by id (gone or not: moving says so), else the one of that exact title.
std::optional<UUID> documentIdNamed(LibraryStore& store, const std::string& name) {
    if (const auto id = UUID::parse(name)) return *id;
    const auto summary = documentNamed(store, name, std::cerr);
    return summary ? std::optional(summary->id) : std::nullopt;
}

void listProjects(LibraryStore& store) {
    const auto projects = store.projects();
    if (projects.empty()) std::cout << "no projects\n";
    std::unordered_map<UUID, std::string> titles;
    for (const auto& summary : store.summaries()) titles.emplace(summary.id, summary.title);

    std::vector<SidebarTree::Project> trees;
    std::unordered_set<UUID> open;
    std::unordered_map<UUID, const Project*> byID;
    for (const Project& project : projects) {
        trees.emplace_back(project, std::vector<UUID>{});
        open.insert(project.id);
        byID.emplace(project.id, &project);
    }
    for (const SidebarTree::Row& row : SidebarTree(trees, open, {}).rows) {
        const Project& project = *byID.at(row.projectID);
        const std::string indent(static_cast<std::size_t>(row.depth) * 2, ' ');
        if (row.kind == SidebarTree::Row::Kind::project) {
            std::cout << shown(project.name) << "  " << counted(project.count()) << "  " << project.id.string() << "\n";
        } else if (row.kind == SidebarTree::Row::Kind::folder) {
            const auto folder = std::find_if(project.folders.begin(), project.folders.end(),
                                             [&](const ProjectFolder& f) { return f.id == row.id; });
            std::cout << indent << shown(folder->name) << "/  " << folder->id.string() << "\n";
        } else {
            const auto title = titles.find(row.id);
            const bool isPage = project.parentRow(row.id).has_value();
            std::cout << indent << (title == titles.end() ? row.id.string() : shown(title->second) + "  " + row.id.string())
                      << (isPage ? "  (page)\n" : "\n");
        }
        if (row.kind == SidebarTree::Row::Kind::project) {
            for (const ProjectSource& linked : project.linkedFolders()) {
                std::cout << "  linked: " << shown(linked.folder()->path) << " (" << linked.folder()->files
                          << (linked.folder()->files == 1 ? " file)\n" : " files)\n");
            }
        }
    }
}

int runProjectCommand(LibraryStore& store, const std::string& command, const std::vector<std::string>& arguments) {
    if (command == "projects") {
        listProjects(store);
        return 0;
    }
    const Date now = systemNow();
    if (command == "new-project") {
        const Project made = store.createProject(arguments[0], 0, now);
        std::cout << "made project " << shown(made.name) << "\n";
        return 0;
    }
    if (command == "file") {
        const auto document = documentIdNamed(store, arguments[0]);
        if (!document) return 1;
        const auto projects = store.projects();
        const Project& project = projectNamed(projects, arguments[1]);
        const auto folder = optionalFolder(project, arguments, 2);
        if (filedThere(project, *document, folder)) {
            std::cerr << "nivlet-library: already filed in " << shown(project.name)
                      << (folder ? " / " + shown(project.path(*folder)) : "") << "; nothing changed\n";
            return 1;
        }
        store.moveDocument(*document, project.id, folder);
        std::cout << "filed in " << shown(project.name) << "\n";
        return 0;
    }
    const auto projects = store.projects();
    const Project& project = projectNamed(projects, arguments[0]);
    if (command == "rename-project") {
        store.renameProject(project.id, arguments[1]);
    } else if (command == "delete-project") {
        const auto target = arguments.size() > 1 ? std::optional(projectNamed(projects, arguments[1]).id) : std::nullopt;
        store.deleteProject(project.id, target);
    } else if (command == "new-folder") {
        const ProjectFolder made = store.createFolder(arguments[1], project.id, optionalFolder(project, arguments, 2), now);
        std::cout << "made folder " << shown(made.name) << "\n";
        return 0;
    } else if (command == "rename-folder") {
        store.renameFolder(folderNamed(project, arguments[1]), arguments[2]);
    } else if (command == "move-folder") {
        const UUID folder = folderNamed(project, arguments[1]);
        const Project& target = projectNamed(projects, arguments[2]);
        store.moveFolder(folder, target.id, optionalFolder(target, arguments, 3));
    } else if (command == "delete-folder") {
        store.deleteFolder(folderNamed(project, arguments[1]));
    }
    listProjects(store);
    return 0;
}

}  // namespace

bool isProjectCommand(const std::string& command) { return arities().contains(command); }

CommandWork projectCommand(const std::string& command, Arguments in) {
    std::vector<std::string> words = in.rest();
    const Arity arity = arities().at(command);
    if (words.size() < arity.least || words.size() > arity.most)
        throw UsageFault{"wrong number of words for " + command};
    // The library would make a blank name "Untitled", or leave the name as it was; a person who
    // typed one wants neither.
    if (arity.name && Project::trimmedName(words[*arity.name]).empty()) throw UsageFault{"NAME is blank; give a name"};
    return [command, words = std::move(words)](LibraryStore& store) { return runProjectCommand(store, command, words); };
}

}  // namespace nivlet::tools
