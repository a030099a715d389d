#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Date.h"
#include "platform/Error.h"

namespace nivlet {

class SQLiteDatabase;

// A dated, self-contained copy of the library database in the Backups folder.
struct LibraryBackup {
    std::filesystem::path path;
    Date date = 0;
    std::int64_t schema = 0;  // the user version of the database it was made from

    const std::filesystem::path& id() const { return path; }
    bool operator==(const LibraryBackup&) const = default;
};

class LibraryBackupError : public Error {
public:
    // `fileName` is not a copy of the library that can be opened and checked.
    static LibraryBackupError unreadable(const std::string& fileName) { return LibraryBackupError(fileName); }
    const std::string& fileName() const { return fileName_; }
    bool operator==(const LibraryBackupError& other) const { return fileName_ == other.fileName_; }

private:
    explicit LibraryBackupError(const std::string& fileName)
        : Error(fileName + " is not a readable copy of the library"), fileName_(fileName) {}
    std::string fileName_;
};

// A restore refused because another connection, in this process or another, has the
// library open: moving its files aside would carry that program's later saves away.
class LibraryInUseError : public Error {
public:
    LibraryInUseError()
        : Error("The library is open in another program, so it was not restored. Close that program (Nivlet or "
                "another nivlet-library command), then restore again") {}
};

// The Backups folder beside a library database: making, listing, pruning and restoring
// dated copies. A plain value holding no open resource; the store serialises its use.
class LibraryBackups {
public:
    static constexpr std::string_view folderName = "Backups";
    static constexpr int keptDays = 14;
    static constexpr double pruningAge = 1'209'600;  // keptDays × 86,400 seconds
    static constexpr std::int64_t supportedSchema = 30;

    explicit LibraryBackups(std::filesystem::path databasePath, Clock now = systemNow);

    const std::filesystem::path& databasePath() const { return databasePath_; }
    const std::filesystem::path& folder() const { return folder_; }

    // Newest first; an unreadable folder gives none.
    std::vector<LibraryBackup> list() const;
    // Copies the open database with VACUUM INTO under a temporary name, checks the copy
    // and gives it its dated name; prunes after a success.
    LibraryBackup backUp(SQLiteDatabase& database, std::int64_t schema) const;
    // Removes backups and replaced folders older than the pruning age, but never the newest
    // backup. Never fails.
    void prune() const;
    // Puts a backup in place of the live database files, or leaves them where they were.
    // Only a regular file directly inside the Backups folder is accepted. The caller has
    // closed its connection to the live database; while any other connection has it open
    // the restore is refused with LibraryInUseError. Returns the dated folder inside Backups
    // that now holds the files it replaced (pruned with the backups).
    std::filesystem::path restore(const LibraryBackup& backup) const;
    // Completes a restore that stopped after moving the live files aside but before moving
    // its copy in (the library file is missing, its copy and the replaced files wait), or
    // puts the replaced files back when that copy is no longer good. Never fails.
    void finishInterruptedRestore() const;
    // Finishes an interrupted restore, then removes what interrupted backups and restores
    // left behind. Never fails.
    void removeLeftovers() const;
    // The schema version of a readable library copy, checked without writing to it.
    static std::int64_t validate(const std::filesystem::path& path);

    void ensureFolder() const;
    std::filesystem::path destination(Date date, std::int64_t schema) const;
    std::optional<LibraryBackup> backup(std::string_view name) const;

    // The basic ISO 8601 form in UTC, e.g. 20261216T045637Z, of backup and folder names.
    static std::string dateText(Date date);
    static std::optional<Date> parseDate(std::string_view text);

    // Whether the live library opens and passes its quick check, read-only (`validate`).
    bool liveLibraryReadable() const;
    // Whether another connection has the live library open (SQLite's locks tell).
    bool libraryInUse() const;
    // The replaced folder that holds the library file set aside by the restore whose copy
    // is `restoringName`: the restore stopped between its moves.
    std::optional<std::filesystem::path> replacedBy(std::string_view restoringName) const;

    // How files are moved; tests replace it to make a move fail.
    using Mover = std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)>;
    void setMover(Mover move) { move_ = std::move(move); }

private:
    std::filesystem::path databasePath_;
    std::filesystem::path folder_;
    Clock now_;
    Mover move_;
};

}  // namespace nivlet
