// Projects in the `projects` and `project_documents` tables: listing them whole, making,
// renaming and deleting them, moving documents between projects and folders, and filing
// documents as pages.

#include <algorithm>

#include "library/LibraryDatabase.h"
#include "library/LibraryStore.h"
#include "library/ProjectRows.h"

namespace nivlet {

namespace {

using Value = SQLiteDatabase::Value;
using ProjectRows::Concerned;
using ProjectRows::uuid;

Value optionalID(const std::optional<UUID>& id) { return id ? Value::text(id->string()) : Value::null(); }

// Fills in a listed project's folders, documents, pages and linked folders.
void readContents(SQLiteDatabase& db, std::int64_t key, Project& project) {
    {
        SQLiteDatabase::Rows rows(db,
                                  "SELECT id, name, parent_id, created_at FROM project_folders WHERE project_key = ? "
                                  "ORDER BY created_at, id",
                                  {Value::integer(key)});
        while (rows.next()) {
            if (const auto id = uuid(rows, 0))
                project.folders.push_back(
                    ProjectFolder{*id, rows.text(1).value_or(""), uuid(rows, 2), rows.optionalReal(3).value_or(0)});
        }
    }
    {
        SQLiteDatabase::Rows rows(db,
                                  "SELECT pd.id, documents.id, pd.page, pd.parent_id, pd.added_at, pd.folder_id\n"
                                  "FROM project_documents pd JOIN documents ON documents.key = pd.document_key\n"
                                  "WHERE pd.project_key = ? ORDER BY pd.added_at, pd.id",
                                  {Value::integer(key)});
        while (rows.next()) {
            const auto id = uuid(rows, 0), document = uuid(rows, 1);
            if (!id || !document) continue;
            const Date addedAt = rows.optionalReal(4).value_or(0);
            if (rows.optionalInteger(2) == 1)
                project.pages.push_back(ProjectPage{*id, *document, uuid(rows, 3), addedAt, uuid(rows, 5)});
            else
                project.sources.push_back(ProjectSource{*id, *document, "", addedAt, uuid(rows, 5)});
        }
    }
    auto linked = ProjectRows::linkedFolders(db, key);
    project.sources.insert(project.sources.end(), linked.begin(), linked.end());
    std::stable_sort(project.sources.begin(), project.sources.end(), [](const ProjectSource& a, const ProjectSource& b) {
        if (a.addedAt != b.addedAt) return a.addedAt < b.addedAt;
        return a.id.string() < b.id.string();
    });
}

// The statements that make a page's child pages, with their highlights, follow it to a
// project and folder.
void carryChildPages(SQLiteDatabase& db, std::int64_t key, const std::optional<std::string>& folder,
                     const std::string& row) {
    db.run("UPDATE project_documents SET project_key = ?, folder_id = ? WHERE parent_id = ?",
           {Value::integer(key), Value::optionalText(folder), Value::text(row)});
    ProjectRows::moveHighlights(db, key, Concerned::childPages, Value::text(row));
}

bool hasChildPages(SQLiteDatabase& db, const std::string& row) {
    return db.integerValue("SELECT 1 FROM project_documents WHERE parent_id = ?", {Value::text(row)}).has_value();
}

}  // namespace

std::int64_t LibraryDatabase::projectKey(const UUID& project) {
    const auto key = connection_.integerValue("SELECT key FROM projects WHERE id = ?", {Value::text(project.string())});
    if (!key) throw ProjectError(ProjectError::Case::noProject);
    return *key;
}

std::int64_t LibraryDatabase::documentKey(const UUID& document) {
    const auto key = findDocumentKey(document);
    if (!key) throw ProjectError(ProjectError::Case::noDocument);
    return *key;
}

std::optional<std::int64_t> LibraryDatabase::folderProjectKey(const std::optional<UUID>& folder) {
    if (!folder) return std::nullopt;
    SQLiteDatabase::Rows rows(connection_, "SELECT project_key FROM project_folders WHERE id = ?",
                              {Value::text(folder->string())});
    if (!rows.next()) throw ProjectError(ProjectError::Case::noFolder);
    return rows.integer(0);
}

std::optional<std::string> LibraryDatabase::pageParentFolder(const UUID& parent, std::int64_t projectKey) {
    SQLiteDatabase::Rows rows(connection_,
                              "SELECT project_key, parent_id, folder_id FROM project_documents WHERE id = ? AND page = 1",
                              {Value::text(parent.string())});
    if (!rows.next() || rows.optionalInteger(0) != projectKey) throw ProjectError(ProjectError::Case::noPage);
    if (!rows.isNull(1)) throw ProjectError(ProjectError::Case::nestsTooDeep);
    return rows.text(2);
}

std::optional<ProjectPage> LibraryDatabase::page(const std::string& id) {
    SQLiteDatabase::Rows rows(connection_,
                              "SELECT pd.id, documents.id, pd.parent_id, pd.added_at, pd.folder_id FROM project_documents "
                              "pd JOIN documents ON documents.key = pd.document_key\n"
                              "WHERE pd.id = ?",
                              {Value::text(id)});
    if (!rows.next()) return std::nullopt;
    const auto row = uuid(rows, 0), document = uuid(rows, 1);
    if (!row || !document) return std::nullopt;
    return ProjectPage{*row, *document, uuid(rows, 2), rows.optionalReal(3).value_or(0), uuid(rows, 4)};
}

std::vector<Project> LibraryDatabase::projects() {
    return read([&] {
        std::vector<std::pair<std::int64_t, Project>> listed;
        {
            SQLiteDatabase::Rows rows(connection_, "SELECT key, id, name, dot, created_at FROM projects ORDER BY created_at, id");
            while (rows.next()) {
                const auto id = uuid(rows, 1);
                if (!id) continue;
                Project project;
                project.id = *id;
                project.name = rows.text(2).value_or("");
                project.dot = rows.optionalInteger(3).value_or(0);
                project.createdAt = rows.optionalReal(4).value_or(0);
                listed.emplace_back(rows.integer(0), std::move(project));
            }
        }
        std::vector<Project> out;
        out.reserve(listed.size());
        for (auto& [key, project] : listed) {
            readContents(connection_, key, project);
            out.push_back(std::move(project));
        }
        return out;
    });
}

Project LibraryDatabase::createProject(const std::string& name, std::int64_t dot, Date at) {
    Project project;
    project.id = UUID::random();
    project.name = Project::trimmedName(name);
    if (project.name.empty()) project.name = Project::untitled;
    project.dot = dot;
    project.createdAt = at;
    write([&] {
        connection_.run("INSERT INTO projects (id, name, dot, created_at) VALUES (?, ?, ?, ?)",
                        {Value::text(project.id.string()), Value::text(project.name), Value::integer(dot),
                         Value::real(at)});
    });
    return project;
}

void LibraryDatabase::renameProject(const UUID& id, const std::string& name) {
    ProjectRows::rename(*this, "UPDATE projects SET name = ? WHERE id = ?", id, name);
}

void LibraryDatabase::deleteProject(const UUID& id, const std::optional<UUID>& target) {
    write([&] {
        const auto key = connection_.integerValue("SELECT key FROM projects WHERE id = ?", {Value::text(id.string())});
        if (!key) return;
        std::optional<std::int64_t> targetKey;
        if (target)
            targetKey = connection_.integerValue("SELECT key FROM projects WHERE id = ? AND key != ?",
                                                 {Value::text(target->string()), Value::integer(*key)});
        const bool holdsDocuments =
            connection_.integerValue("SELECT 1 FROM project_documents WHERE project_key = ? LIMIT 1",
                                     {Value::integer(*key)})
                .has_value();
        if (!targetKey && holdsDocuments) targetKey = fallbackProject(*key);
        if (targetKey) {
            connection_.run("UPDATE project_documents SET project_key = ?, folder_id = NULL WHERE project_key = ?",
                            {Value::integer(*targetKey), Value::integer(*key)});
            connection_.run(
                "UPDATE highlights SET project_key = ?, project_id = (SELECT id FROM projects WHERE key = ?) "
                "WHERE project_key = ?",
                {Value::integer(*targetKey), Value::integer(*targetKey), Value::integer(*key)});
        }
        connection_.run("DELETE FROM projects WHERE key = ?", {Value::integer(*key)});
    });
}

void LibraryDatabase::moveDocument(const UUID& document, const UUID& project, const std::optional<UUID>& folder) {
    write([&] {
        const std::int64_t key = projectKey(project);
        const std::int64_t docKey = documentKey(document);
        if (folder && folderProjectKey(folder) != key) throw ProjectError(ProjectError::Case::noFolder);
        const Value folderValue = optionalID(folder);
        std::optional<std::string> row;
        {
            SQLiteDatabase::Rows rows(connection_,
                                      "SELECT id, project_key, parent_id FROM project_documents WHERE document_key = ?",
                                      {Value::integer(docKey)});
            if (rows.next()) row = rows.text(0);
        }
        if (row) {
            connection_.run("UPDATE project_documents SET project_key = ?, folder_id = ?, parent_id = NULL WHERE id = ?",
                            {Value::integer(key), folderValue, Value::text(*row)});
            carryChildPages(connection_, key, folder ? std::optional(folder->string()) : std::nullopt, *row);
            ProjectRows::moveHighlights(connection_, key, Concerned::document, Value::integer(docKey));
        } else {
            addDocument(docKey, project, now_());
            connection_.run("UPDATE project_documents SET folder_id = ? WHERE document_key = ?",
                            {folderValue, Value::integer(docKey)});
            ProjectRows::moveHighlights(connection_, key, Concerned::document, Value::integer(docKey));
        }
    });
}

ProjectPage LibraryDatabase::addPage(const UUID& document, const UUID& project, const std::optional<UUID>& parent,
                                     Date at) {
    const auto stored = write([&]() -> std::optional<ProjectPage> {
        const std::int64_t key = projectKey(project);
        const std::int64_t docKey = documentKey(document);
        const std::optional<std::string> parentFolder =
            parent ? pageParentFolder(*parent, key) : std::optional<std::string>();
        std::optional<std::string> row;
        std::optional<std::int64_t> rowProject;
        bool isPage = false;
        {
            SQLiteDatabase::Rows rows(connection_,
                                      "SELECT id, project_key, page FROM project_documents WHERE document_key = ?",
                                      {Value::integer(docKey)});
            if (rows.next()) {
                row = rows.text(0);
                rowProject = rows.optionalInteger(1);
                isPage = rows.optionalInteger(2) == 1;
            }
        }
        if (row && isPage && rowProject == key) return page(*row);
        if (row) {
            // A page keeps its child pages with it: into the new project along with it, and
            // never under a parent, where they would hang two levels deep.
            const bool carriesChildren = hasChildPages(connection_, *row);
            if (carriesChildren && parent) throw ProjectError(ProjectError::Case::nestsTooDeep);
            connection_.run(
                "UPDATE project_documents SET project_key = ?, page = 1, parent_id = ?, folder_id = ? "
                "WHERE id = ?",
                {Value::integer(key), optionalID(parent), Value::optionalText(parentFolder), Value::text(*row)});
            ProjectRows::moveHighlights(connection_, key, Concerned::document, Value::integer(docKey));
            if (carriesChildren) carryChildPages(connection_, key, std::nullopt, *row);
            return page(*row);
        }
        const std::string id = UUID::random().string();
        connection_.run(
            "INSERT INTO project_documents (id, document_key, project_key, folder_id, page, parent_id, "
            "added_at) VALUES (?, ?, ?, ?, 1, ?, ?)",
            {Value::text(id), Value::integer(docKey), Value::integer(key), Value::optionalText(parentFolder),
             optionalID(parent), Value::real(at)});
        ProjectRows::moveHighlights(connection_, key, Concerned::document, Value::integer(docKey));
        return page(id);
    });
    if (stored) return *stored;
    return ProjectPage{UUID::random(), document, std::nullopt, now_(), std::nullopt};
}

void LibraryDatabase::movePage(const UUID& page, const std::optional<UUID>& parent) {
    write([&] {
        const std::string row = page.string();
        const auto key =
            connection_.integerValue("SELECT project_key FROM project_documents WHERE id = ? AND page = 1", {Value::text(row)});
        if (!key) throw ProjectError(ProjectError::Case::noPage);
        if (!parent) {
            connection_.run("UPDATE project_documents SET parent_id = NULL WHERE id = ?", {Value::text(row)});
            return;
        }
        if (*parent == page || hasChildPages(connection_, row)) throw ProjectError(ProjectError::Case::nestsTooDeep);
        const auto parentFolder = pageParentFolder(*parent, *key);
        connection_.run("UPDATE project_documents SET parent_id = ?, folder_id = ? WHERE id = ?",
                        {Value::text(parent->string()), Value::optionalText(parentFolder), Value::text(row)});
    });
}

std::vector<Project> LibraryStore::projects() {
    return withDatabase([](LibraryDatabase& database) { return database.projects(); });
}

Project LibraryStore::createProject(const std::string& name, std::int64_t dot, Date at) {
    return withDatabase([&](LibraryDatabase& database) { return database.createProject(name, dot, at); });
}

void LibraryStore::renameProject(const UUID& id, const std::string& name) {
    withDatabase([&](LibraryDatabase& database) { database.renameProject(id, name); });
}

void LibraryStore::deleteProject(const UUID& id, const std::optional<UUID>& movingTo) {
    withDatabase([&](LibraryDatabase& database) { database.deleteProject(id, movingTo); });
    sweepAssets();
}

void LibraryStore::moveDocument(const UUID& document, const UUID& project, const std::optional<UUID>& folder) {
    withDatabase([&](LibraryDatabase& database) { database.moveDocument(document, project, folder); });
}

ProjectPage LibraryStore::addPage(const UUID& document, const UUID& project, const std::optional<UUID>& parent,
                                  Date at) {
    return withDatabase([&](LibraryDatabase& database) { return database.addPage(document, project, parent, at); });
}

void LibraryStore::savePage(const LibraryEntry& entry, const UUID& project, const std::optional<UUID>& folder,
                            Date at) {
    withDatabase([&](LibraryDatabase& database) {
        database.save(entry, project, [&] {
            database.addPage(entry.id(), project, std::nullopt, at);
            if (folder) database.moveDocument(entry.id(), project, folder);
        });
    });
}

void LibraryStore::movePage(const UUID& page, const std::optional<UUID>& parent) {
    withDatabase([&](LibraryDatabase& database) { database.movePage(page, parent); });
}

}  // namespace nivlet
