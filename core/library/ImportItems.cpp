// The bulk-import queue's rows in `import_items`: the LibraryStore operations over them.

#include "library/LibraryStore.h"

namespace nivlet {

namespace {

using Value = SQLiteDatabase::Value;

constexpr const char* itemColumns = "SELECT id, kind, location, state, detail, document_id, added_at FROM import_items ";

// The detail of a pending row that is not a file item (written by something else than this
// queue); failing it keeps the rows behind it moving.
constexpr const char* notAnItem = "Not a file";

// The item of a row; nothing unless its kind is "file" and its state one of the five.
std::optional<ImportItem> itemOfRow(const SQLiteDatabase::Rows& row) {
    if (row.text(1) != "file") return std::nullopt;
    const auto state = enumFromRaw<ImportItem::State>(row.text(3).value_or(""));
    if (!state) return std::nullopt;
    ImportItem item;
    item.id = row.integer(0);
    // A Linux file name is bytes, UTF-8 or not: the location is the exact bytes stored.
    const Bytes location = row.blob(2).value_or(Bytes());
    item.location.assign(location.begin(), location.end());
    item.state = *state;
    item.detail = row.text(4);
    if (const auto id = row.text(5)) item.documentID = UUID::parse(*id);
    item.addedAt = row.optionalReal(6).value_or(0);
    return item;
}

}  // namespace

std::int64_t LibraryStore::enqueueImports(const std::vector<std::filesystem::path>& files, Date at) {
    return withDatabase([&](LibraryDatabase& database) {
        auto& db = database.connection();
        return database.write([&] {
            std::int64_t queued = 0;
            for (const auto& file : files) {
                const std::string location = standardizedPath(file);
                if (db.integerValue("SELECT 1 FROM import_items WHERE location = ? AND state IN ('pending', 'stopped')",
                                    {Value::text(location)}))
                    continue;
                db.run("DELETE FROM import_items WHERE location = ?", {Value::text(location)});
                db.run("INSERT INTO import_items (kind, location, state, added_at) VALUES (?, ?, 'pending', ?)",
                       {Value::text("file"), Value::text(location), Value::real(at)});
                ++queued;
            }
            return queued;
        });
    });
}

std::optional<ImportItem> LibraryStore::nextImport() {
    return withDatabase([](LibraryDatabase& database) -> std::optional<ImportItem> {
        auto& db = database.connection();
        for (;;) {
            std::int64_t bad = 0;
            {
                SQLiteDatabase::Rows row(db, std::string(itemColumns) + "WHERE state = 'pending' ORDER BY id LIMIT 1");
                if (!row.next()) return std::nullopt;
                if (auto item = itemOfRow(row)) return item;
                bad = row.integer(0);
            }
            db.run("UPDATE import_items SET state = 'failed', detail = ?, in_hand = 0 WHERE id = ?",
                   {Value::text(notAnItem), Value::integer(bad)});
        }
    });
}

void LibraryStore::beginImport(std::int64_t id) {
    withDatabase([&](LibraryDatabase& database) {
        database.connection().run("UPDATE import_items SET in_hand = 1 WHERE id = ?", {Value::integer(id)});
    });
}

void LibraryStore::finishImport(const ImportItem& item) {
    withDatabase([&](LibraryDatabase& database) {
        database.write([&] {
            database.connection().run(
                "UPDATE import_items SET state = ?, detail = ?, document_id = ?, in_hand = 0 WHERE id = ?",
                {Value::text(std::string(rawValue(item.state))), Value::optionalText(item.detail),
                 item.documentID ? Value::text(item.documentID->string()) : Value::null(), Value::integer(item.id)});
        });
    });
}

void LibraryStore::releaseImports() {
    withDatabase([](LibraryDatabase& database) {
        database.connection().run("UPDATE import_items SET in_hand = 0 WHERE in_hand = 1");
    });
}

void LibraryStore::failImportsInHand(const std::string& detail) {
    withDatabase([&](LibraryDatabase& database) {
        database.connection().run("UPDATE import_items SET state = 'failed', detail = ?, in_hand = 0 WHERE in_hand = 1",
                                  {Value::text(detail)});
    });
}

std::vector<ImportItem> LibraryStore::importItems() {
    return withDatabase([](LibraryDatabase& database) {
        std::vector<ImportItem> items;
        SQLiteDatabase::Rows rows(database.connection(), std::string(itemColumns) + "ORDER BY id");
        while (rows.next()) {
            if (auto item = itemOfRow(rows)) items.push_back(std::move(*item));
        }
        return items;
    });
}

void LibraryStore::setImportsStopped(bool stopped) {
    withDatabase([&](LibraryDatabase& database) {
        database.write([&] {
            database.connection().run(stopped ? "UPDATE import_items SET state = 'stopped' WHERE state = 'pending'"
                                              : "UPDATE import_items SET state = 'pending' WHERE state = 'stopped'");
        });
    });
}

void LibraryStore::clearImports() {
    withDatabase([](LibraryDatabase& database) {
        database.write([&] { database.connection().run("DELETE FROM import_items"); });
    });
}

std::optional<UUID> LibraryStore::documentID(const std::string& blocksHash) {
    return withDatabase([&](LibraryDatabase& database) { return database.documentID(blocksHash); });
}

}  // namespace nivlet
