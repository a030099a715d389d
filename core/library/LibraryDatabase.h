#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <type_traits>
#include <vector>

#include "library/SQLiteDatabase.h"
#include "platform/Date.h"
#include "platform/Error.h"

namespace nivlet {

class LibraryBackups;

// The open library: one connection on library.sqlite, brought to the current schema when
// it opens. Used only on the store's serial queue.
class LibraryDatabase {
public:
    using Migration = std::function<void(SQLiteDatabase&)>;
    using Migrations = std::vector<Migration>;

    // An error that stopped opening while backing up or migrating; the store keeps
    // `underlying` and reports it again on every operation.
    class MigrationFailed : public Error {
    public:
        explicit MigrationFailed(std::exception_ptr underlying);
        std::exception_ptr underlying;
    };

    static constexpr std::int64_t supportedVersion = 29;

    // The 29 numbered steps; step N (1-based) takes a library from version N − 1 to N.
    static const Migrations& migrations();

    // Creates the library folder (private to the user), opens the connection, refuses a
    // newer file untouched, sets the connection's options, backs up an older library under
    // `backupsLock` (when given) and migrates it with `steps`.
    explicit LibraryDatabase(const std::filesystem::path& url, Clock now = systemNow,
                             const Migrations& steps = migrations(), std::mutex* backupsLock = nullptr);
    ~LibraryDatabase();
    LibraryDatabase(const LibraryDatabase&) = delete;
    LibraryDatabase& operator=(const LibraryDatabase&) = delete;

    // Runs the missing steps, each in its own immediate transaction, after a backup of a
    // library that has data (version above 0). The backup is made under `backupsLock` so
    // that tidying the Backups folder cannot remove the copy while it is written.
    static void migrate(SQLiteDatabase& connection, const LibraryBackups* backups,
                        const Migrations& steps = migrations(), std::mutex* backupsLock = nullptr);

    SQLiteDatabase& connection() { return connection_; }
    bool isMigrated() const { return isMigrated_; }

    // Runs `body` in one immediate write transaction; rolls back when it throws.
    template <class Body>
    auto write(Body&& body) -> std::invoke_result_t<Body&> {
        connection_.execute("BEGIN IMMEDIATE");
        return finishTransaction(body);
    }

    // Runs `body` in a deferred read transaction, or inside the one already open (so a read
    // inside a write sees the write's changes).
    template <class Body>
    auto read(Body&& body) -> std::invoke_result_t<Body&> {
        if (connection_.inTransaction()) return body();
        connection_.execute("BEGIN DEFERRED");
        return finishTransaction(body);
    }

private:
    template <class Body>
    auto finishTransaction(Body& body) -> std::invoke_result_t<Body&> {
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
                body();
                connection_.execute("COMMIT");
            } else {
                auto result = body();
                connection_.execute("COMMIT");
                return result;
            }
        } catch (...) {
            rollbackQuietly(connection_);
            throw;
        }
    }

    static void rollbackQuietly(SQLiteDatabase& connection);
    // Makes the library folder and, for a new library, an empty private file; returns `url`.
    static const std::filesystem::path& preparedLocation(const std::filesystem::path& url);

    SQLiteDatabase connection_;
    bool isMigrated_ = false;
};

}  // namespace nivlet
