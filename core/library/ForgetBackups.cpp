// Scrubbing the library's backups: every dated copy in Backups and every library file kept in
// a "replaced-" folder is edited like the live library, or deleted when that fails.

#include <array>
#include <system_error>

#include "library/Forgetting.h"
#include "library/LibraryBackups.h"
#include "library/SQLiteDatabase.h"
#include "platform/FolderNames.h"

namespace nivlet::MemoryForget {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view backupEnding = ".sqlite";
constexpr std::string_view replacedBackupPrefix = "replaced-";
constexpr std::array<std::string_view, 3> sideEndings = {"-wal", "-shm", "-journal"};

// Only what is really there: a symbolic link is neither a backup nor a folder of them, so a
// scrub never edits a file outside the Backups folder.
bool isPlainFile(const fs::path& path, fs::file_type type) {
    std::error_code error;
    return fs::symlink_status(path, error).type() == type && !error;
}

bool isBackupFile(const fs::path& path) {
    return path.filename().string().ends_with(backupEnding) && isPlainFile(path, fs::file_type::regular);
}

std::vector<fs::path> backupFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const std::string& name : folderNames(folder)) {
        const fs::path entry = folder / name;
        if (isBackupFile(entry)) {
            files.push_back(entry);
        } else if (name.starts_with(replacedBackupPrefix) && isPlainFile(entry, fs::file_type::directory)) {
            for (const std::string& inner : folderNames(entry))
                if (isBackupFile(entry / inner)) files.push_back(entry / inner);
        }
    }
    return files;
}

fs::path sideFile(const fs::path& backup, std::string_view ending) {
    fs::path side = backup;
    side += std::string(ending);
    return side;
}

bool scrubbed(const std::vector<Scope>& scopes, const fs::path& backup) {
    // SQLite would open a log beside the file through a link; such a backup is not edited.
    for (std::string_view ending : sideEndings) {
        std::error_code error;
        const auto status = fs::symlink_status(sideFile(backup, ending), error);
        if (fs::exists(status) && status.type() != fs::file_type::regular) return false;
    }
    try {
        SQLiteDatabase copy(backup, SQLiteDatabase::Access::readWrite);
        copy.execute("PRAGMA secure_delete = ON; PRAGMA foreign_keys = ON;");
        erase(scopes, copy);
        compact(copy);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

ForgetReport scrubBackups(const std::vector<Scope>& scopes, const LibraryBackups& backups) {
    ForgetReport report;
    try {
        backups.removeLeftovers();
    } catch (...) {
        // What cannot be tidied stays for the next time; the scrub goes on.
    }
    for (const fs::path& backup : backupFiles(backups.folder())) {
        if (!scrubbed(scopes, backup)) {
            // A backup that cannot be scrubbed must not survive with what was forgotten.
            std::error_code ignored;
            fs::remove(backup, ignored);
            report.deletedBackups.push_back(backup);
        }
        for (std::string_view ending : sideEndings) {
            std::error_code ignored;
            fs::remove(sideFile(backup, ending), ignored);
        }
    }
    return report;
}

}  // namespace nivlet::MemoryForget
