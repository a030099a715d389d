#include "library/LibraryStore.h"

#include <sqlite3.h>

#include "system/AppIdentity.h"
#include "system/AppSupport.h"

namespace nivlet {

LibraryStore::LibraryStore(std::filesystem::path databasePath, Clock now, LibraryDatabase::Migrations migrations)
    : databasePath_(std::move(databasePath)),
      queue_(queueLabel()),
      now_(std::move(now)),
      migrations_(std::move(migrations)) {}

LibraryStore::LibraryStore(const Directory& directory, Clock now)
    : LibraryStore(directory.path / databaseName, std::move(now)) {}

LibraryStore::LibraryStore() : LibraryStore(defaultDatabasePath()) {}

LibraryStore::~LibraryStore() = default;

std::filesystem::path LibraryStore::defaultDatabasePath() {
    return AppSupport::directory() / databaseName;
}

std::string LibraryStore::queueLabel() {
    return AppIdentity(AppIdentity::release).bundleID() + ".library";
}

void LibraryStore::openDatabase() {
    database_ = std::make_unique<LibraryDatabase>(databasePath_, now_, migrations_, &backupsLock_);
    // A forget interrupted by a crash or a failed compaction is finished before anything else.
    finishOwedOnQueue(*database_);
}

void LibraryStore::failOpening(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const LibraryDatabase::MigrationFailed& failed) {
        migrationFailure_ = failed.underlying;
        std::rethrow_exception(failed.underlying);
    } catch (const LibraryStoreError& failed) {
        const int primary = failed.primaryCode();
        if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
            // Damaged or not a database: nothing stays open, the file stays as it was, and
            // the next operation tries again.
            if (database_) database_->leaveUntouched();
            database_.reset();
            throw LibraryStoreError::unreadableFile(databasePath_.parent_path() / LibraryBackups::folderName);
        }
        throw;
    }
}

void LibraryStore::open() {
    withDatabase([](LibraryDatabase&) {});
}

LibraryBackups LibraryStore::backups() const {
    return LibraryBackups(databasePath_, now_);
}

LibraryBackup LibraryStore::backUp() {
    return withDatabase([this](LibraryDatabase& database) {
        std::lock_guard lock(backupsLock_);
        const std::int64_t schema = database.connection().userVersion();
        return backups().backUp(database.connection(), schema);
    });
}

bool LibraryStore::tidyBackups() {
    try {
        std::lock_guard lock(backupsLock_);
        const LibraryBackups folder = backups();
        folder.removeLeftovers();
        // A library that cannot be read may have nothing left but its dated copies.
        if (!folder.liveLibraryReadable()) return false;
        folder.prune();
    } catch (...) {
        // Tidying is best effort; what it could not remove stays for the next time.
    }
    return true;
}

ImageAssets LibraryStore::assets() const { return ImageAssets(databasePath_.parent_path() / "Assets"); }

void LibraryStore::sweepAssets() {
    std::unordered_set<UUID> keeping;
    try {
        for (const auto& summary : summaries()) keeping.insert(summary.id);
    } catch (...) {
        // A library that cannot be read must not empty the Assets folder.
        return;
    }
    assets().sweep(keeping, now_());
}

std::filesystem::path LibraryStore::restore(const LibraryBackup& backup) {
    return queue_.sync([&] {
        // A backup must not bring back what was forgotten.
        try {
            withOpenDatabase([this](LibraryDatabase& database) { finishOwedOnQueue(database); });
        } catch (...) {
            // A library that cannot be opened is what a restore mends.
        }
        // The database goes first, so its connection is closed before its files move.
        database_.reset();
        migrationFailure_ = nullptr;
        std::lock_guard lock(backupsLock_);
        return backups().restore(backup);
    });
}

}  // namespace nivlet
