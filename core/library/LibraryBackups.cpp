#include "library/LibraryBackups.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "library/LibraryFiles.h"
#include "library/LibraryStoreError.h"
#include "library/SQLiteDatabase.h"
#include "platform/FolderNames.h"
#include "platform/UUID.h"

namespace nivlet {

namespace fs = std::filesystem;

namespace {

bool existsAt(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

constexpr std::string_view restoringPrefix = ".restoring-";
constexpr std::string_view replacedPrefix = "replaced-";

// The live files of a library, in the order a restore moves them: the database, then its
// write-ahead log and its shared-memory index.
std::vector<fs::path> liveFiles(const fs::path& database) {
    std::vector<fs::path> files;
    for (const char* ending : {"", "-wal", "-shm"}) {
        fs::path file = database;
        file += ending;
        files.push_back(std::move(file));
    }
    return files;
}

}  // namespace

LibraryBackups::LibraryBackups(fs::path databasePath, Clock now)
    : databasePath_(std::move(databasePath)),
      folder_(databasePath_.parent_path() / folderName),
      now_(std::move(now)),
      move_(LibraryFiles::moveNoReplace) {}

std::string LibraryBackups::dateText(Date date) {
    const auto seconds = static_cast<std::time_t>(std::floor(unixFromDate(date)));
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    const std::size_t size = std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return std::string(text, size);
}

std::optional<Date> LibraryBackups::parseDate(std::string_view text) {
    if (text.size() != 16 || text[8] != 'T' || text[15] != 'Z') return std::nullopt;
    for (std::size_t i = 0; i < 15; ++i) {
        if (i == 8) continue;
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
    auto number = [&](std::size_t at, std::size_t length) {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    std::tm parts{};
    parts.tm_year = number(0, 4) - 1900;
    parts.tm_mon = number(4, 2) - 1;
    parts.tm_mday = number(6, 2);
    parts.tm_hour = number(9, 2);
    parts.tm_min = number(11, 2);
    parts.tm_sec = number(13, 2);
    const std::tm asWritten = parts;
    const std::time_t seconds = timegm(&parts);
    // timegm normalises out-of-range fields; a date that moved was not a real one.
    if (parts.tm_year != asWritten.tm_year || parts.tm_mon != asWritten.tm_mon || parts.tm_mday != asWritten.tm_mday ||
        parts.tm_hour != asWritten.tm_hour || parts.tm_min != asWritten.tm_min || parts.tm_sec != asWritten.tm_sec)
        return std::nullopt;
    return dateFromUnix(static_cast<double>(seconds));
}

void LibraryBackups::ensureFolder() const {
    if (!existsAt(folder_)) LibraryFiles::createPrivateFolders(folder_);
    // Linux has no resource value that keeps a folder out of the system's backups.
}

fs::path LibraryBackups::destination(Date date, std::int64_t schema) const {
    const std::string base = "library-" + dateText(date) + "-v" + std::to_string(schema);
    fs::path candidate = folder_ / (base + ".sqlite");
    for (int n = 2; existsAt(candidate); ++n) candidate = folder_ / (base + "-" + std::to_string(n) + ".sqlite");
    return candidate;
}

std::optional<LibraryBackup> LibraryBackups::backup(std::string_view name) const {
    constexpr std::string_view prefix = "library-", suffix = ".sqlite";
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return std::nullopt;
    std::string_view rest = name.substr(0, name.size() - suffix.size());
    std::vector<std::string_view> pieces;
    while (!rest.empty()) {
        const std::size_t dash = rest.find('-');
        const std::string_view piece = rest.substr(0, dash);
        if (!piece.empty()) pieces.push_back(piece);
        if (dash == std::string_view::npos) break;
        rest.remove_prefix(dash + 1);
    }
    if (pieces.size() < 3) return std::nullopt;
    const auto date = parseDate(pieces[1]);
    if (!date || pieces[2].size() < 2 || pieces[2][0] != 'v') return std::nullopt;
    const std::string_view digits = pieces[2].substr(1);
    std::string_view unsignedDigits = digits;
    if (unsignedDigits[0] == '+' || unsignedDigits[0] == '-') unsignedDigits.remove_prefix(1);
    if (unsignedDigits.empty() || unsignedDigits.size() > 18 ||
        !std::all_of(unsignedDigits.begin(), unsignedDigits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const std::int64_t schema = std::stoll(std::string(digits));
    return LibraryBackup{folder_ / std::string(name), *date, schema};
}

std::vector<LibraryBackup> LibraryBackups::list() const {
    std::vector<LibraryBackup> backups;
    for (const auto& name : folderNames(folder_)) {
        if (auto found = backup(name)) backups.push_back(std::move(*found));
    }
    std::sort(backups.begin(), backups.end(), [](const LibraryBackup& a, const LibraryBackup& b) {
        if (a.date != b.date) return a.date > b.date;
        return a.path.string() > b.path.string();
    });
    return backups;
}

std::int64_t LibraryBackups::validate(const fs::path& path) {
    const std::string name = path.filename().string();
    std::error_code error;
    // Only a regular file is a copy; a symbolic link is never followed.
    if (!fs::is_regular_file(fs::symlink_status(path, error))) throw LibraryBackupError::unreadable(name);
    std::optional<std::string> verdict;
    std::int64_t version = 0;
    try {
        SQLiteDatabase copy(path, SQLiteDatabase::Access::readOnly);
        // The copy is the store's own (just made, or lying in its private Backups folder), and
        // the highlights' expression index calls json_valid(), which this SQLite refuses to
        // read from an untrusted schema: without this no library with highlights could be
        // backed up.
        sqlite3_db_config(copy.handle(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 1, nullptr);
        {
            SQLiteDatabase::Rows rows(copy, "PRAGMA quick_check");
            bool first = true;
            while (rows.next()) {
                if (first) verdict = rows.text(0);
                first = false;
            }
        }
        version = copy.userVersion();
    } catch (const LibraryStoreError&) {
        throw LibraryBackupError::unreadable(name);
    }
    if (verdict == "ok" && version > 0) return version;
    throw LibraryBackupError::unreadable(name);
}

LibraryBackup LibraryBackups::backUp(SQLiteDatabase& database, std::int64_t schema) const {
    ensureFolder();
    const Date when = now_();
    const fs::path partial = folder_ / (".partial-" + UUID::random().string());
    fs::path target;
    try {
        // An empty file of our own mode first, so the copy is private; VACUUM INTO accepts
        // an empty target.
        LibraryFiles::createPrivateFile(partial);
        database.run("VACUUM INTO ?", {SQLiteDatabase::Value::text(partial.string())});
        validate(partial);
        target = destination(when, schema);
        move_(partial, target);
    } catch (...) {
        removeQuietly(partial);
        throw;
    }
    prune();
    removeQuietly(partial);
    return LibraryBackup{target, when, schema};
}

void LibraryBackups::prune() const {
    const Date cutoff = now_() - pruningAge;
    std::error_code ignored;
    const std::vector<LibraryBackup> backups = list();
    // The newest copy stays whatever its age: after a long pause it is the only copy left of
    // the library as it was, and the live file may since have been lost or damaged.
    for (std::size_t i = 1; i < backups.size(); ++i) {
        if (backups[i].date < cutoff) fs::remove(backups[i].path, ignored);
    }
    // While there is no live library, a replaced folder may hold the only copy of it.
    const bool live = existsAt(databasePath_);
    for (const auto& name : folderNames(folder_)) {
        if (!name.starts_with(replacedPrefix)) continue;
        if (!live && existsAt(folder_ / name / databasePath_.filename())) continue;
        std::string_view rest = std::string_view(name).substr(replacedPrefix.size());
        rest = rest.substr(0, rest.find('-'));
        const auto date = parseDate(rest);
        if (date && *date < cutoff) removeQuietly(folder_ / name);
    }
}

void LibraryBackups::removeLeftovers() const {
    finishInterruptedRestore();
    for (const auto& name : folderNames(folder_)) {
        if (name.starts_with(".partial-")) removeQuietly(folder_ / name);
    }
    const fs::path library = databasePath_.parent_path();
    const bool live = existsAt(databasePath_);
    for (const auto& name : folderNames(library)) {
        // Without a live library, the copy of a restore that could not be finished is kept.
        if (name.starts_with(restoringPrefix) && (live || !replacedBy(name))) removeQuietly(library / name);
    }
}

bool LibraryBackups::liveLibraryReadable() const {
    try {
        validate(databasePath_);
        return true;
    } catch (const Error&) {
        return false;
    }
}

bool LibraryBackups::libraryInUse() const {
    if (!existsAt(databasePath_)) return false;
    try {
        SQLiteDatabase probe(databasePath_, SQLiteDatabase::Access::readWrite);
        // The files move as they are: a log found is left alone (one the probe makes goes).
        if (LibraryFiles::hasPendingLog(databasePath_)) probe.setCheckpointOnClose(false);
        probe.setBusyTimeout(250);
        // SQLite keeps a shared lock on a database in write-ahead-log mode for as long as a
        // connection has it open, so an exclusive lock is refused while one does.
        probe.execute("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;");
    } catch (const LibraryStoreError& error) {
        // Anything but SQLITE_BUSY (a damaged file, say) does not keep a restore from it.
        return error.primaryCode() == SQLITE_BUSY;
    }
    return false;
}

std::optional<fs::path> LibraryBackups::replacedBy(std::string_view restoringName) const {
    if (!restoringName.starts_with(restoringPrefix) || restoringName.size() < restoringPrefix.size() + 8)
        return std::nullopt;
    // The copy and the folder of the files it replaces share one id.
    const std::string ending = "-" + std::string(restoringName.substr(restoringPrefix.size(), 8));
    for (const auto& name : folderNames(folder_)) {
        // Only a restore whose moves had begun: the library file waits in that folder.
        if (name.starts_with(replacedPrefix) && name.ends_with(ending) &&
            existsAt(folder_ / name / databasePath_.filename()))
            return folder_ / name;
    }
    return std::nullopt;
}

void LibraryBackups::finishInterruptedRestore() const {
    if (existsAt(databasePath_)) return;
    const fs::path library = databasePath_.parent_path();
    for (const auto& name : folderNames(library)) {
        const auto replaced = replacedBy(name);
        if (!replaced) continue;
        const fs::path restoring = library / name;
        const std::vector<fs::path> live = liveFiles(databasePath_);
        try {
            validate(restoring);
            // Log files still in place belong to the replaced library, never to the copy.
            for (const auto& file : live) {
                if (existsAt(file)) move_(file, *replaced / file.filename());
            }
            move_(restoring, databasePath_);
        } catch (...) {
            // The copy cannot take the library's place: the replaced files go back.
            for (const auto& file : live) {
                try {
                    if (!existsAt(file)) LibraryFiles::moveNoReplace(*replaced / file.filename(), file);
                } catch (...) {
                }
            }
            std::error_code ignored;
            fs::remove(*replaced, ignored);  // only when it is empty now
            if (existsAt(databasePath_)) removeQuietly(restoring);
        }
        return;
    }
}

std::filesystem::path LibraryBackups::restore(const LibraryBackup& backup) const {
    const std::string name = backup.path.filename().string();
    // Only a copy in our own Backups folder may take the library's place.
    if (name.empty() || name == "." || name == ".." ||
        backup.path.parent_path().lexically_normal() != folder_.lexically_normal())
        throw LibraryBackupError::unreadable(name);
    const std::int64_t version = validate(backup.path);
    if (version > supportedSchema) throw LibraryStoreError::newerSchema(version, supportedSchema);
    ensureFolder();

    // One id names the copy and the folder of the files it replaces, so that a restore
    // stopped half way can be recognised and finished (finishInterruptedRestore).
    const std::string id = UUID::random().string();
    const fs::path restoring = databasePath_.parent_path() / (std::string(restoringPrefix) + id);
    try {
        LibraryFiles::copyPrivately(backup.path, restoring);
    } catch (...) {
        removeQuietly(restoring);
        throw;
    }
    const fs::path replaced = folder_ / (std::string(replacedPrefix) + dateText(now_()) + "-" + id.substr(0, 8));
    try {
        LibraryFiles::createPrivateFolders(replaced);
        // Asked last, just before the moves, so that the library is free when they start.
        if (libraryInUse()) throw LibraryInUseError();
    } catch (...) {
        removeQuietly(replaced);
        removeQuietly(restoring);
        throw;
    }

    std::vector<fs::path> live;
    for (const auto& file : liveFiles(databasePath_)) {
        if (existsAt(file)) live.push_back(file);
    }
    std::vector<std::pair<fs::path, fs::path>> moved;
    try {
        for (const auto& file : live) {
            const fs::path to = replaced / file.filename();
            move_(file, to);
            moved.emplace_back(file, to);
        }
        move_(restoring, databasePath_);
    } catch (...) {
        bool allBack = true;
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
            try {
                LibraryFiles::moveNoReplace(it->second, it->first);
            } catch (...) {
                allBack = false;
            }
        }
        // A live file that could not be moved back still lives in the replaced folder,
        // so that folder is removed only when it holds nothing of the library.
        if (allBack) removeQuietly(replaced);
        removeQuietly(restoring);
        throw;
    }
    removeQuietly(restoring);
    return replaced;
}

}  // namespace nivlet
