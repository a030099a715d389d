#pragma once

// What the project and folder operations share: reading rows of the project tables into
// records, and the statements that carry highlights along when documents change project.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/LibraryDatabase.h"
#include "library/Project.h"
#include "library/SQLiteDatabase.h"

namespace nivlet::ProjectRows {

// A UUID column: absent for NULL or text that is not a UUID.
std::optional<UUID> uuid(const SQLiteDatabase::Rows& row, int column);

// The project's linked folders by date linked, then id: rows with an unreadable id or no
// location are left out.
std::vector<ProjectSource> linkedFolders(SQLiteDatabase& db, std::int64_t projectKey);

// Where the highlights of the documents concerned go: the project with this key.
enum class Concerned {
    document,    // the document with the key given
    childPages,  // the pages under the filing row given
    inFolder,    // the documents in the folder given
};
void moveHighlights(SQLiteDatabase& db, std::int64_t projectKey, Concerned concerned,
                    const SQLiteDatabase::Value& which);

// Renames a project or folder with `sql` (name, id) in one write transaction; a name blank
// once trimmed changes nothing and opens no transaction.
void rename(LibraryDatabase& database, const std::string& sql, const UUID& id, const std::string& name);

}  // namespace nivlet::ProjectRows
