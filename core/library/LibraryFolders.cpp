// Project folders in `project_folders` (making, renaming, deleting and moving them within the
// nesting limit, within and between projects) and linked folders in `project_sources`.

#include "library/LibraryDatabase.h"
#include "library/LibraryStore.h"
#include "library/ProjectRows.h"

namespace nivlet {

namespace {

using Value = SQLiteDatabase::Value;

// The folders directly under a folder, by id text; NULL ids are skipped.
std::vector<std::string> childFolders(SQLiteDatabase& db, const std::string& folder) {
    std::vector<std::string> out;
    SQLiteDatabase::Rows rows(db, "SELECT id FROM project_folders WHERE parent_id = ?", {Value::text(folder)});
    // The ids are gathered before returning, so a caller goes on to query the next folder with
    // this loop already finished.
    while (rows.next()) {
        if (auto id = rows.text(0)) out.push_back(std::move(*id));
    }
    return out;
}

}  // namespace

// Counts the folder itself and those above it: a top folder gives 1, a folder inside it 2, and an
// id without a row 0. The guard ends the climb when damaged parents form a loop.
std::int64_t LibraryDatabase::folderDepth(const UUID& folder) {
    std::int64_t depth = 0;
    std::optional<std::string> current = folder.string();
    while (current && depth < chainGuard) {
        SQLiteDatabase::Rows rows(connection_, "SELECT parent_id FROM project_folders WHERE id = ?",
                                  {Value::text(*current)});
        // A parent id that has no row ends the chain and is not counted.
        if (!rows.next()) break;
        ++depth;
        current = rows.text(0);
    }
    return depth;
}

// Gathers the folder and everything below it, the folder's own id included. moveFolder relies on
// that to refuse a folder as its own parent.
std::unordered_set<std::string> LibraryDatabase::folderSubtree(const UUID& folder) {
    std::unordered_set<std::string> out{folder.string()};
    std::vector<std::string> work{folder.string()};
    while (!work.empty()) {
        // The id is moved out first because pop_back destroys the element it came from.
        const std::string id = std::move(work.back());
        work.pop_back();
        for (auto& child : childFolders(connection_, id)) {
            // Only an id seen for the first time is queued, so parents that loop cannot keep the
            // walk going.
            if (out.insert(child).second) work.push_back(std::move(child));
        }
    }
    return out;
}

// Counts the levels from the folder down, itself included: a folder without children gives 1, one
// with a child and a grandchild 3.
std::int64_t LibraryDatabase::folderHeight(const UUID& folder) {
    // Level by level, each folder once and at most `chainGuard` levels: damaged data whose
    // parents loop ends the walk instead of recursing without end.
    std::unordered_set<std::string> seen{folder.string()};
    std::vector<std::string> level{folder.string()};
    std::int64_t height = 0;
    while (!level.empty() && height < chainGuard) {
        ++height;
        std::vector<std::string> next;
        for (const std::string& id : level) {
            for (auto& child : childFolders(connection_, id)) {
                // A child whose id does not parse as a UUID adds no level, and nothing below it is
                // visited, though folderSubtree still takes it in.
                if (UUID::parse(child) && seen.insert(child).second) next.push_back(std::move(child));
            }
        }
        level = std::move(next);
    }
    return height;
}

ProjectFolder LibraryDatabase::createFolder(const std::string& name, const UUID& project,
                                            const std::optional<UUID>& parent, Date at) {
    ProjectFolder folder{UUID::random(), Project::trimmedName(name), parent, at};
    // A name that is empty after trimming gets the standard untitled name, so the stored row and
    // the returned folder agree.
    if (folder.name.empty()) folder.name = Project::untitledFolder;
    write([&] {
        const std::int64_t key = projectKey(project);
        if (parent) {
            if (folderProjectKey(parent) != key) throw ProjectError(ProjectError::Case::noFolder);
            // The new folder would sit one level below its parent, so a parent already at the
            // limit is refused. With a limit of 3, a parent at depth 2 may take a child and one at
            // depth 3 may not.
            if (folderDepth(*parent) >= ProjectFolder::deepest) throw ProjectError(ProjectError::Case::foldersTooDeep);
        }
        connection_.run("INSERT INTO project_folders (id, project_key, parent_id, name, created_at) VALUES (?, ?, ?, ?, ?)",
                        {Value::text(folder.id.string()), Value::integer(key),
                         parent ? Value::text(parent->string()) : Value::null(), Value::text(folder.name),
                         Value::real(at)});
    });
    return folder;
}

void LibraryDatabase::renameFolder(const UUID& id, const std::string& name) {
    ProjectRows::rename(*this, "UPDATE project_folders SET name = ? WHERE id = ?", id, name);
}

// Removes one folder but keeps what it held: its direct subfolders and documents move up to its
// parent, or to the project's top level when it had none. Deeper folders keep their own parents.
// An id without a row changes nothing.
void LibraryDatabase::deleteFolder(const UUID& id) {
    write([&] {
        std::optional<std::string> parent;
        {
            // The inner block ends this query's life before the updates below change the same
            // table.
            SQLiteDatabase::Rows rows(connection_, "SELECT parent_id FROM project_folders WHERE id = ?",
                                      {Value::text(id.string())});
            if (!rows.next()) return;
            parent = rows.text(0);
        }
        const Value up = parent ? Value::text(*parent) : Value::null();
        connection_.run("UPDATE project_folders SET parent_id = ? WHERE parent_id = ?", {up, Value::text(id.string())});
        connection_.run("UPDATE project_documents SET folder_id = ? WHERE folder_id = ?", {up, Value::text(id.string())});
        // Deleted last, when no folder or document row names this id any more.
        connection_.run("DELETE FROM project_folders WHERE id = ?", {Value::text(id.string())});
    });
}

// Moves a folder with everything in it to another parent, or to a project's top level when no
// parent is given. All the checks come before the first update, and the project key is then
// rewritten wherever it is stored.
void LibraryDatabase::moveFolder(const UUID& id, const UUID& project, const std::optional<UUID>& parent) {
    write([&] {
        const std::int64_t key = projectKey(project);
        folderProjectKey(id);
        // Taken before the parent changes, and used twice: to refuse a move into the folder itself
        // or below it, which would close a loop, and to list the folders whose rows need the new
        // project key.
        const auto subtree = folderSubtree(id);
        std::int64_t parentDepth = 0;
        if (parent) {
            if (folderProjectKey(parent) != key) throw ProjectError(ProjectError::Case::noFolder);
            if (subtree.contains(parent->string())) throw ProjectError(ProjectError::Case::foldersTooDeep);
            parentDepth = folderDepth(*parent);
        }
        // The deepest folder of the moved tree lands at the parent's depth plus the tree's height.
        // A tree of height 2 under a parent at depth 2 reaches 4; at the top level the parent's
        // depth counts as 0, so it reaches 2.
        if (parentDepth + folderHeight(id) > ProjectFolder::deepest) throw ProjectError(ProjectError::Case::foldersTooDeep);

        connection_.run("UPDATE project_folders SET parent_id = ? WHERE id = ?",
                        {parent ? Value::text(parent->string()) : Value::null(), Value::text(id.string())});
        // Folders, documents and highlights each carry their own project key, so changing the top
        // folder's row alone would leave its contents in the old project. A move within one
        // project writes the same key again.
        for (const std::string& folder : subtree) {
            connection_.run("UPDATE project_folders SET project_key = ? WHERE id = ?",
                            {Value::integer(key), Value::text(folder)});
            connection_.run("UPDATE project_documents SET project_key = ? WHERE folder_id = ?",
                            {Value::integer(key), Value::text(folder)});
            ProjectRows::moveHighlights(connection_, key, ProjectRows::Concerned::inFolder, Value::text(folder));
        }
        // A child page stays with its parent page: one that the move took away from its
        // parent's project, or whose parent it took away, goes back to the parent's project
        // and folder, and its highlights go with it.
        connection_.run(
            "UPDATE highlights SET\n"
            "project_key = (SELECT p.project_key FROM project_documents c JOIN project_documents p ON p.id = c.parent_id "
            "WHERE c.document_key = highlights.document_key),\n"
            "project_id = (SELECT projects.id FROM project_documents c JOIN project_documents p ON p.id = c.parent_id "
            "JOIN projects ON projects.key = p.project_key WHERE c.document_key = highlights.document_key)\n"
            "WHERE document_key IN (SELECT c.document_key FROM project_documents c JOIN project_documents p "
            "ON p.id = c.parent_id WHERE c.project_key != p.project_key)");
        // Must follow the highlights update, which finds strayed pages by their key differing from
        // the parent's; this statement makes the two equal. A page whose parent row is missing
        // compares with NULL and is left as it is.
        connection_.run(
            "UPDATE project_documents SET\n"
            "project_key = (SELECT p.project_key FROM project_documents p WHERE p.id = project_documents.parent_id),\n"
            "folder_id = (SELECT p.folder_id FROM project_documents p WHERE p.id = project_documents.parent_id)\n"
            "WHERE parent_id IS NOT NULL AND project_key != "
            "(SELECT p.project_key FROM project_documents p WHERE p.id = project_documents.parent_id)");
    });
}

ProjectSource LibraryDatabase::addFolder(const FolderSource& folder, const UUID& project, Date at) {
    return write([&] {
        const std::int64_t key = projectKey(project);
        for (ProjectSource& linked : ProjectRows::linkedFolders(connection_, key)) {
            // A path already linked in this project gives back the stored source, with its title,
            // date and file count unchanged; updateFolder is what rewrites the title and the
            // count.
            if (linked.folder()->path == folder.path) return linked;
        }
        ProjectSource source{UUID::random(), folder, folder.name(), at, std::nullopt};
        connection_.run("INSERT INTO project_sources (id, project_key, kind, title, location, added_at, file_count) "
                        "VALUES (?, ?, 'folder', ?, ?, ?, ?)",
                        {Value::text(source.id.string()), Value::integer(key), Value::text(source.title),
                         Value::text(folder.path), Value::real(at), Value::integer(folder.files)});
        return source;
    });
}

// Keeps the source's id, project and added date. The kind test means that the id of another kind
// of source matches no row.
void LibraryDatabase::updateFolder(const UUID& source, const FolderSource& folder) {
    write([&] {
        connection_.run(
            "UPDATE project_sources SET title = ?, location = ?, file_count = ? WHERE id = ? AND kind = 'folder'",
            {Value::text(folder.name()), Value::text(folder.path), Value::integer(folder.files),
             Value::text(source.string())});
    });
}

// Matches the whole path, in every project: going from /a to /b leaves highlights stored under
// /a/c alone. updateFolder writes only the source's row, so a folder whose path changed needs this
// call as well.
void LibraryDatabase::repointFolderHighlights(const std::string& from, const std::string& to) {
    write([&] {
        connection_.run("UPDATE highlights SET folder_path = ? WHERE folder_path = ?", {Value::text(to), Value::text(from)});
    });
}

// Deletes only the link's row; highlights that carry the folder's path are not touched here.
void LibraryDatabase::removeSource(const UUID& source) {
    write([&] {
        connection_.run("DELETE FROM project_sources WHERE id = ? AND kind = 'folder'", {Value::text(source.string())});
    });
}

// The store's versions add no rules of their own: each runs the database method of the same name
// through withDatabase. The lambdas capture the arguments by reference, so they must have run by
// the time the call returns.
ProjectFolder LibraryStore::createFolder(const std::string& name, const UUID& project,
                                         const std::optional<UUID>& parent, Date at) {
    return withDatabase([&](LibraryDatabase& database) { return database.createFolder(name, project, parent, at); });
}

void LibraryStore::renameFolder(const UUID& id, const std::string& name) {
    withDatabase([&](LibraryDatabase& database) { database.renameFolder(id, name); });
}

void LibraryStore::deleteFolder(const UUID& id) {
    withDatabase([&](LibraryDatabase& database) { database.deleteFolder(id); });
}

void LibraryStore::moveFolder(const UUID& id, const UUID& project, const std::optional<UUID>& parent) {
    withDatabase([&](LibraryDatabase& database) { database.moveFolder(id, project, parent); });
}

// The result can be an earlier link to the same path, so its id and date need not be new.
ProjectSource LibraryStore::addFolder(const FolderSource& folder, const UUID& project, Date at) {
    return withDatabase([&](LibraryDatabase& database) { return database.addFolder(folder, project, at); });
}

void LibraryStore::updateFolder(const UUID& source, const FolderSource& folder) {
    withDatabase([&](LibraryDatabase& database) { database.updateFolder(source, folder); });
}

void LibraryStore::repointFolderHighlights(const std::string& from, const std::string& to) {
    withDatabase([&](LibraryDatabase& database) { database.repointFolderHighlights(from, to); });
}

void LibraryStore::removeSource(const UUID& source) {
    withDatabase([&](LibraryDatabase& database) { database.removeSource(source); });
}

}  // namespace nivlet
