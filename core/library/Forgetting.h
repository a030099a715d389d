#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "library/ForgetCounts.h"
#include "library/SQLiteDatabase.h"
#include "platform/UUID.h"

namespace nivlet {

class LibraryBackups;
struct MarginThread;

// What a forget tells its caller beyond success: the backups it had to delete because they
// could not be scrubbed (unreadable, damaged, or a file that could not be edited). The live
// library is forgotten either way.
struct ForgetReport {
    std::vector<std::filesystem::path> deletedBackups;
};

// Forgetting removes a highlight, a document or a linked folder, with what was built on it,
// from a library database: rows, full-text indexes, free pages and write-ahead log. The same
// steps run on the live library and on every backup of it.
namespace MemoryForget {

struct Scope {
    struct Idea {
        UUID id;  // a highlight
    };
    struct Document {
        UUID id;  // with every research page relying on it
    };
    struct Source {
        std::string location;    // a linked folder (or file) by its path
        std::vector<UUID> rows;  // project_sources rows whose locations go too
    };
    std::variant<Idea, Document, Source> value;

    static Scope idea(const UUID& id) { return {Idea{id}}; }
    static Scope document(const UUID& id) { return {Document{id}}; }
    static Scope source(std::string location, std::vector<UUID> rows = {}) {
        return {Source{std::move(location), std::move(rows)}};
    }

    // {"idea": {"_0": id}}, {"document": {"_0": id}} or {"source": {"location": …, "rows": […]}}.
    std::string encoded() const;
    static std::optional<Scope> decoded(std::string_view text);
};

// What the scopes remove from one database, worked out by reading it.
struct Plan {
    std::set<UUID> documents;        // every document that goes
    std::vector<UUID> pages;         // the research pages among them, in the order read
    std::size_t highlights = 0;      // rows of the highlight tables that go
    std::size_t threadsRemoved = 0;  // margin threads that go
};

// Calls made inside the erase's transaction on the live library.
struct EraseHooks {
    // Re-indexes a thread whose body lost citations; without it the thread's passage is
    // dropped and the thread left for the passage backfill.
    std::function<void(const MarginThread& thread, std::int64_t documentKey)> reindexThread;
    // Runs last, before COMMIT, with what was removed.
    std::function<void(const Plan& plan)> beforeCommit;
};

// What the scopes would remove, read inside the caller's transaction (if any).
Plan plan(const std::vector<Scope>& scopes, SQLiteDatabase& connection);

// Removes what the scopes reach in one immediate transaction, or nothing (the transaction
// is rolled back and the error thrown). Returns what was removed.
Plan erase(const std::vector<Scope>& scopes, SQLiteDatabase& connection, const EraseHooks& hooks = {});

// Rebuilds both full-text indexes, vacuums the file and empties its write-ahead log, reading
// the checkpoint's answer: a checkpoint kept busy by another connection is retried and then
// thrown as SQLITE_BUSY, never taken for success.
void compact(SQLiteDatabase& connection);
// The checkpoint step of `compact` alone.
void truncateLog(SQLiteDatabase& connection);

// Applies the scopes to every backup file (".sqlite" entries of the Backups folder and of its
// "replaced-" folders; symbolic links are never followed), each on its own connection. A backup
// that cannot be scrubbed is deleted and named in the report. Never throws.
ForgetReport scrubBackups(const std::vector<Scope>& scopes, const LibraryBackups& backups);

// The counts a reader confirms before forgetting: exactly what `erase` would remove.
ForgetCounts counts(const Scope& scope, SQLiteDatabase& connection);

// The table names a forget may touch; every statement names only these literals.
bool isForgettable(std::string_view table);

// Runs `body` inside "BEGIN IMMEDIATE" … "COMMIT" on a connection of its own; on any failure
// rolls back (when a transaction is still open, dropping the rollback's own error) and
// rethrows.
template <class Body>
auto immediately(SQLiteDatabase& connection, Body&& body) -> decltype(body()) {
    connection.execute("BEGIN IMMEDIATE");
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            connection.execute("COMMIT");
        } else {
            auto result = body();
            connection.execute("COMMIT");
            return result;
        }
    } catch (...) {
        if (connection.inTransaction()) {
            try {
                connection.execute("ROLLBACK");
            } catch (...) {
            }
        }
        throw;
    }
}

}  // namespace MemoryForget
}  // namespace nivlet
