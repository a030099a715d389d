#include "library/LibraryDatabase.h"

#include <sqlite3.h>

#include "library/LibraryBackups.h"
#include "library/LibraryFiles.h"
#include "library/LibraryStoreError.h"
#include "library/SchemaShape.h"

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

namespace {

bool isRegularFile(const fs::path& file) {
    std::error_code error;
    return fs::is_regular_file(fs::symlink_status(file, error));
}

bool fileExistsAt(const fs::path& file) {
    std::error_code error;
    return fs::exists(fs::symlink_status(file, error));
}

}  // namespace

const fs::path& LibraryDatabase::preparedLocation(const fs::path& path, bool& madeNew) {
    LibraryFiles::createPrivateFolders(path.parent_path());
    // A new library is made private before SQLite opens it: SQLite gives its log files the
    // database's mode. Nothing here may open the file once SQLite holds it, since closing
    // any descriptor of a file drops every lock this process holds on it.
    if (!fileExistsAt(path)) {
        // A restore stopped between its moves leaves no library file; it is finished first,
        // so that an empty library never takes the place of the reader's.
        LibraryBackups(path).finishInterruptedRestore();
        if (!fileExistsAt(path)) madeNew = LibraryFiles::placeEmptyPrivateFile(path);
    }
    for (const char* ending : {"", "-wal", "-shm"}) {
        fs::path file = path;
        file += ending;
        if (!fileExistsAt(file)) continue;
        // A pipe would block the open for ever; a link would lead the writes elsewhere.
        if (!isRegularFile(file)) throw LibraryFileError::notARegularFile(file);
        LibraryFiles::narrowToPrivate(file);
    }
    return path;
}

LibraryDatabase::LibraryDatabase(const fs::path& path, Clock now, const Migrations& steps, std::mutex* backupsLock)
    : connection_(preparedLocation(path, isNewFile_)), now_(now) {
    // Until the file is accepted, closing leaves a log it finds where it is.
    if (LibraryFiles::hasPendingLog(path)) connection_.setCheckpointOnClose(false);
    if (connection_.isReadOnly()) throw LibraryFileError::notWritable(path);
    const std::int64_t version = connection_.userVersion();
    // Checked before any option is set, so a newer or damaged library is not touched at all.
    if (version > supportedVersion) throw LibraryStoreError::newerSchema(version, supportedVersion);
    refuseDamage(path, version);
    connection_.setCheckpointOnClose(true);
    connection_.execute(
        "PRAGMA journal_mode = WAL;\n"
        "PRAGMA synchronous = NORMAL;\n"
        "PRAGMA checkpoint_fullfsync = ON;\n"
        "PRAGMA foreign_keys = ON;\n"
        "PRAGMA secure_delete = ON;");
    const LibraryBackups backups(path, std::move(now));
    try {
        migrate(connection_, &backups, steps, backupsLock);
    } catch (...) {
        throw MigrationFailed(std::current_exception());
    }
    isMigrated_ = true;
}

void LibraryDatabase::refuseDamage(const fs::path& path, std::int64_t version) {
    constexpr int corrupt = SQLITE_CORRUPT;  // which the store reports as an unreadable library
    if (version < 0) throw LibraryStoreError::sqlite(corrupt, "impossible version number " + std::to_string(version));
    // A version number that does not fit the tables (a flipped bit, a hand edit) would run
    // steps over tables that already have their changes and leave the file half migrated.
    if (!LibrarySchema::fits(LibrarySchema::shapeOf(connection_), version))
        throw LibraryStoreError::sqlite(corrupt, "the tables do not match version " + std::to_string(version));
    // A file new to the write-ahead log (new, restored, or from elsewhere) is checked whole
    // before its journal mode changes; a library already in that mode was checked then.
    const auto firstText = [&](const std::string& sql) {
        SQLiteDatabase::Rows rows(connection_, sql);
        return rows.next() ? rows.text(0) : std::nullopt;
    };
    if (firstText("PRAGMA journal_mode") == "wal") return;
    if (firstText("PRAGMA quick_check") != "ok")
        throw LibraryStoreError::sqlite(corrupt, "database disk image is malformed");
    // An empty file found beside dated copies is a library lost, not a new one.
    std::error_code error;
    if (version == 0 && !isNewFile_ && fs::file_size(path, error) == 0 && !error && !LibraryBackups(path).list().empty())
        throw LibraryStoreError::sqlite(corrupt, "the library file is empty, but dated copies of it exist");
}

void LibraryDatabase::leaveUntouched() {
    isMigrated_ = false;
    connection_.setCheckpointOnClose(false);
}

LibraryDatabase::~LibraryDatabase() {
    if (!isMigrated_) return;
    try {
        // Only the analysis of the tables this connection used (mask 0x02), each sampled
        // rather than read whole: unbounded, the first close after a large import reads every
        // row of every index it analyses.
        connection_.execute("PRAGMA analysis_limit = 400;\nPRAGMA optimize = 0x02;");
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
