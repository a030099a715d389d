#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <variant>
#include <vector>

#include "platform/Date.h"
#include "platform/Error.h"
#include "platform/Record.h"
#include "platform/UUID.h"

namespace nivlet {

// A folder on this computer linked to a project, whose files the project's AI help may list,
// search and read. The path is kept as the caller gave it and compared as plain text.
struct FolderSource {
    std::string path;
    std::int64_t files = 0;  // the file count the caller gave when linking or updating it

    // The last component of the path (a trailing slash ignored; the root gives "/").
    std::string name() const;

    auto fields() const { return std::tie(path, files); }
    bool operator==(const FolderSource& other) const { return Record::same(*this, other); }
};

// A folder inside a project; folders nest at most `deepest` levels (a top-level folder has
// depth 1).
struct ProjectFolder {
    static constexpr std::int64_t deepest = 3;

    UUID id;
    std::string name;
    std::optional<UUID> parentID;  // absent for a top-level folder
    Date createdAt = 0;

    auto fields() const { return std::tie(id, name, parentID, createdAt); }
    bool operator==(const ProjectFolder& other) const { return Record::same(*this, other); }
};

// A document of a project that is not a page, or a linked folder.
struct ProjectSource {
    // A document (by the document's id) or a linked folder, in that case order.
    using Kind = std::variant<UUID, FolderSource>;

    UUID id;  // a document's filing row, or the linked-folder row
    Kind kind;
    std::string title;               // a linked folder's name when linked or updated; empty for a document
    Date addedAt = 0;                // when filed (moves keep it) or linked
    std::optional<UUID> folderID;    // the project folder holding a document; never set for a linked folder

    std::optional<UUID> documentID() const;
    std::optional<FolderSource> folder() const;

    auto fields() const { return std::tie(id, kind, title, addedAt, folderID); }
    bool operator==(const ProjectSource& other) const { return Record::same(*this, other); }
};

// A document of a project filed as a page; pages hang at most one level under another page.
struct ProjectPage {
    UUID id;  // the filing row; a child page's `parentID` names this
    UUID documentID;
    std::optional<UUID> parentID;
    Date addedAt = 0;
    std::optional<UUID> folderID;  // a child page sits in its parent's folder

    auto fields() const { return std::tie(id, documentID, parentID, addedAt, folderID); }
    bool operator==(const ProjectPage& other) const { return Record::same(*this, other); }
};

// A project as the store lists it: every folder at every level (flat, in order of making),
// its documents and linked folders (by date filed or linked, then id) and its pages (by date
// filed, then id). Every document of the library is in exactly one project.
struct Project {
    static constexpr std::string_view untitled = "Untitled";
    static constexpr std::string_view first = "Reading";
    static constexpr std::string_view untitledFolder = "Untitled folder";

    UUID id;
    std::string name;
    std::int64_t dot = 0;  // kept for the app as it gave it
    Date createdAt = 0;
    std::vector<ProjectFolder> folders;
    std::vector<ProjectSource> sources;
    std::vector<ProjectPage> pages;

    // A name of a project or folder as it is stored: trimmed of white space and line breaks
    // at both ends (blank when nothing else is left).
    static std::string trimmedName(std::string_view name);

    // The folders directly in `parent` (absent: the top level), by name as a file browser
    // orders them; equal names keep their order of making.
    std::vector<ProjectFolder> children(const std::optional<UUID>& parent) const;
    // "Top / Middle / Folder"; empty for an id that names no folder of the project.
    std::string path(const UUID& folder) const;
    // The folders whose path is `path`, in order of making. One pass over the folders, so a
    // folder named by its path is found in time that grows with the project.
    std::vector<UUID> foldersAt(std::string_view path) const;
    std::vector<UUID> documentSources() const;
    std::vector<ProjectSource> linkedFolders() const;
    // Documents and pages; linked folders do not count.
    std::int64_t count() const;
    bool contains(const UUID& document) const;
    // The folder a document sits in: a child page's is its parent page's.
    std::optional<UUID> folder(const UUID& document) const;
    // For a page of this project: its parent page's row, else its own row.
    std::optional<UUID> parentRow(const UUID& document) const;
    // The first project of `projects` that holds the document.
    static const Project* home(const UUID& document, const std::vector<Project>& projects);
    // The pages in display order: each top-level page followed by its child pages. A page
    // whose parent is not a top-level page of the project is left out.
    std::vector<ProjectPage> tree() const;
    // The folder and every folder below it.
    std::unordered_set<UUID> subtree(const UUID& folder) const;
    // 1 for a top-level folder, 0 for an id that names no folder. A chain of parents that
    // loops (damaged data) stops after as many steps as the project has folders, plus one.
    std::int64_t depth(const UUID& folder) const;
    // The levels from the folder down to its deepest descendant, the folder included (1
    // without subfolders). Each folder counts once, so a loop of parents ends.
    std::int64_t height(const UUID& folder) const;

    auto fields() const { return std::tie(id, name, dot, createdAt, folders, sources, pages); }
    bool operator==(const Project& other) const { return Record::same(*this, other); }
};

// Why a project operation was refused; `what()` is the sentence the reader sees.
class ProjectError : public Error {
public:
    enum class Case { noProject, noDocument, noPage, noFolder, nestsTooDeep, foldersTooDeep };

    explicit ProjectError(Case errorCase);
    static std::string_view description(Case errorCase);

    Case errorCase() const noexcept { return case_; }
    bool operator==(const ProjectError& other) const { return case_ == other.case_; }

private:
    Case case_;
};

}  // namespace nivlet
