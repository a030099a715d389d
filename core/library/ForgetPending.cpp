/*
 * Keeps unfinished forgets in a table of the library itself, one row each, with scopes and
 * document ids as JSON arrays of strings. `record` adds a row, `owed` merges the rows into one
 * body of work with their ids, and `clear` deletes the rows by those ids.
 */
#include "library/ForgetPending.h"

#include "library/SQLiteDatabase.h"
#include "platform/Json.h"

namespace nivlet::ForgetPending {

namespace {

using Value = SQLiteDatabase::Value;

// `owed` asks this first, because the table exists only once something has been recorded and
// selecting from a missing table would fail.
bool hasTable(SQLiteDatabase& connection) {
    return connection
        .integerValue("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'forget_pending'")
        .value_or(0) > 0;
}

}  // namespace

void record(SQLiteDatabase& connection, const std::vector<MemoryForget::Scope>& scopes,
            const std::set<UUID>& documents) {
    // Made on first use: the library's version stays the one its other tables have.
    connection.execute(
        "CREATE TABLE IF NOT EXISTS forget_pending (id INTEGER PRIMARY KEY, scopes TEXT NOT NULL, "
        "documents TEXT NOT NULL)");
    ordered_json scopeList = ordered_json::array(), documentList = ordered_json::array();
    for (const auto& scope : scopes) scopeList.push_back(scope.encoded());
    for (const UUID& document : documents) documentList.push_back(document.string());
    connection.run("INSERT INTO forget_pending (scopes, documents) VALUES (?, ?)",
                   {Value::text(Json::write(scopeList)), Value::text(Json::write(documentList))});
}

Owed owed(SQLiteDatabase& connection) {
    Owed owed;
    if (!hasTable(connection)) return owed;
    SQLiteDatabase::Rows rows(connection, "SELECT id, scopes, documents FROM forget_pending ORDER BY id");
    while (rows.next()) {
        // The id is kept before the lists are parsed, so a row whose text does not read is still
        // reported as owed.
        owed.records.push_back(rows.integer(0));
        if (const auto scopes = Json::parseOrdered(rows.text(1).value_or("")); scopes && scopes->is_array())
            for (const auto& scope : *scopes)
                if (scope.is_string())
                    if (auto decoded = MemoryForget::Scope::decoded(scope.get<std::string>()))
                        owed.scopes.push_back(std::move(*decoded));
        if (const auto documents = Json::parseOrdered(rows.text(2).value_or("")); documents && documents->is_array())
            for (const auto& document : *documents)
                if (document.is_string())
                    if (auto id = UUID::parse(document.get<std::string>())) owed.documents.insert(*id);
    }
    return owed;
}

void clear(SQLiteDatabase& connection, const std::vector<std::int64_t>& records) {
    if (records.empty()) return;
    // Opens its own transaction, so the caller must not hold one. Rows recorded after the ids were
    // read are left in place.
    MemoryForget::immediately(connection, [&] {
        for (std::int64_t id : records) connection.run("DELETE FROM forget_pending WHERE id = ?", {Value::integer(id)});
    });
}

}  // namespace nivlet::ForgetPending
