/*
 * Holds the row reading and the updates that the project and folder operations share. The
 * functions that take a SQLiteDatabase open no transaction themselves, so their caller decides
 * what they are grouped with; rename opens its own write.
 */
#include "library/ProjectRows.h"

namespace nivlet::ProjectRows {

using Value = SQLiteDatabase::Value;

std::optional<UUID> uuid(const SQLiteDatabase::Rows& row, int column) {
    const auto text = row.text(column);
    return text ? UUID::parse(*text) : std::nullopt;
}

std::vector<ProjectSource> linkedFolders(SQLiteDatabase& db, std::int64_t projectKey) {
    std::vector<ProjectSource> out;
    SQLiteDatabase::Rows rows(db,
                              "SELECT id, title, location, added_at, file_count FROM project_sources "
                              "WHERE project_key = ? AND kind = 'folder' ORDER BY added_at, id",
                              {Value::integer(projectKey)});
    while (rows.next()) {
        const auto id = uuid(rows, 0);
        auto location = rows.text(2);
        if (!id || !location) continue;
        // The numbers are positions in the SELECT above and must move with it. A missing title,
        // date or file count becomes an empty or zero value, while a missing id or location has
        // already dropped the row.
        out.push_back(ProjectSource{*id, FolderSource{std::move(*location), rows.optionalInteger(4).value_or(0)},
                                    rows.text(1).value_or(""), rows.optionalReal(3).value_or(0), std::nullopt});
    }
    return out;
}

// `which` must suit `concerned`: a document's key, a filing row's id or a folder's id. The two
// page and folder forms look the documents up when the statement runs, so the filing rows must
// still name that parent or folder at that moment.
void moveHighlights(SQLiteDatabase& db, std::int64_t projectKey, Concerned concerned, const Value& which) {
    static const std::string set =
        "UPDATE highlights SET project_key = ?, project_id = (SELECT id FROM projects WHERE key = ?)";
    static const std::string ofDocument = set + " WHERE document_key = ?";
    static const std::string ofChildPages =
        set + "\nWHERE document_key IN (SELECT document_key FROM project_documents WHERE parent_id = ?)";
    static const std::string inFolder =
        set + "\nWHERE document_key IN (SELECT document_key FROM project_documents WHERE folder_id = ?)";
    const std::string& sql = concerned == Concerned::document     ? ofDocument
                             : concerned == Concerned::childPages ? ofChildPages
                                                                  : inFolder;
    // The project key is bound twice, once for project_key and once for the subquery that finds
    // the matching project_id, so the two columns stay in step.
    db.run(sql, {Value::integer(projectKey), Value::integer(projectKey), which});
}

void rename(LibraryDatabase& database, const std::string& sql, const UUID& id, const std::string& name) {
    const std::string trimmed = Project::trimmedName(name);
    if (trimmed.empty()) return;
    // The values are bound by position, so `sql` must take the name first and the id second.
    database.write([&] { database.connection().run(sql, {Value::text(trimmed), Value::text(id.string())}); });
}

}  // namespace nivlet::ProjectRows
