#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "platform/FileDescriptor.h"

namespace nivlet {

// The lock that lets one bulk-import run at a time work on a library's queue: an advisory
// lock (flock) on a private file beside the database, "<database>-import.lock". Processes
// and runs in one process exclude each other alike; the lock goes with its holder, also when
// the process is killed.
class ImportRunLock {
public:
    // Takes the lock, waiting while another run holds it; nothing when `stop` says stop
    // first. Throws Error when the lock file cannot be opened.
    static std::optional<ImportRunLock> take(const std::filesystem::path& databasePath,
                                             const std::function<bool()>& stop);

    ImportRunLock(ImportRunLock&&) noexcept = default;
    ImportRunLock& operator=(ImportRunLock&&) = delete;
    ImportRunLock(const ImportRunLock&) = delete;

private:
    explicit ImportRunLock(int fd) : fd_(fd) {}
    FileDescriptor fd_;
};

}  // namespace nivlet
