#include "library/LibraryDatabase.h"

#include "library/LibraryBackups.h"
#include "library/LibraryFiles.h"
#include "library/LibraryStoreError.h"

namespace nivlet {

namespace fs = std::filesystem;

LibraryDatabase::MigrationFailed::MigrationFailed(std::exception_ptr underlyingError)
    : Error([&] {
          try {
              std::rethrow_exception(underlyingError);
          } catch (const std::exception& error) {
              return std::string(error.what());
          } catch (...) {
              return std::string("The library could not be brought up to date");
          }
      }()),
      underlying(std::move(underlyingError)) {}

const fs::path& LibraryDatabase::preparedLocation(const fs::path& url) {
    LibraryFiles::createPrivateFolders(url.parent_path());
    std::error_code error;
    if (!fs::exists(fs::symlink_status(url, error))) {
        try {
            LibraryFiles::createPrivateFile(url);
        } catch (const fs::filesystem_error&) {
            // Another process made it first; SQLite opens whatever is there.
        }
    }
    return url;
}

LibraryDatabase::LibraryDatabase(const fs::path& url, Clock now, const Migrations& steps, std::mutex* backupsLock)
    : connection_(preparedLocation(url)), now_(now) {
    const std::int64_t version = connection_.userVersion();
    // Checked before any option is set, so a newer library is not touched at all.
    if (version > supportedVersion) throw LibraryStoreError::newerSchema(version, supportedVersion);
    for (const char* ending : {"", "-wal", "-shm"}) {
        fs::path file = url;
        file += ending;
        LibraryFiles::makePrivate(file);
    }
    connection_.execute(
        "PRAGMA journal_mode = WAL;\n"
        "PRAGMA synchronous = NORMAL;\n"
        "PRAGMA checkpoint_fullfsync = ON;\n"
        "PRAGMA foreign_keys = ON;\n"
        "PRAGMA secure_delete = ON;");
    const LibraryBackups backups(url, std::move(now));
    try {
        migrate(connection_, &backups, steps, backupsLock);
    } catch (...) {
        throw MigrationFailed(std::current_exception());
    }
    isMigrated_ = true;
}

LibraryDatabase::~LibraryDatabase() {
    if (!isMigrated_) return;
    try {
        connection_.execute("PRAGMA optimize");
    } catch (...) {
    }
}

void LibraryDatabase::rollbackQuietly(SQLiteDatabase& connection) {
    if (!connection.inTransaction()) return;
    try {
        connection.execute("ROLLBACK");
    } catch (...) {
    }
}

void LibraryDatabase::migrate(SQLiteDatabase& connection, const LibraryBackups* backups, const Migrations& steps,
                              std::mutex* backupsLock) {
    const auto count = static_cast<std::int64_t>(steps.size());
    const std::int64_t version = connection.userVersion();
    if (count < version) throw LibraryStoreError::newerSchema(version, count);
    if (version > 0 && version < count && backups != nullptr) {
        std::unique_lock<std::mutex> lock;
        if (backupsLock != nullptr) lock = std::unique_lock(*backupsLock);
        backups->backUp(connection, version);
    }
    if (version == count) return;
    for (std::int64_t i = version; i < count; ++i) {
        connection.execute("BEGIN IMMEDIATE");
        try {
            // Read again under the write lock: another connection may have moved it on.
            const std::int64_t current = connection.userVersion();
            if (count < current) throw LibraryStoreError::newerSchema(current, count);
            if (current == i) {
                steps[static_cast<std::size_t>(i)](connection);
                connection.execute("PRAGMA user_version = " + std::to_string(i + 1));
            }
            connection.execute("COMMIT");
        } catch (...) {
            rollbackQuietly(connection);
            throw;
        }
    }
}

}  // namespace nivlet
