#pragma once

#include <filesystem>
#include <optional>

#include "platform/FileDescriptor.h"

namespace nivlet {

// Keeps one process of a kind per folder: the first holds an advisory lock on a file there
// for as long as it lives, and a second finds the lock held. The kernel lets go of the
// lock when its holder ends in any way, so a crash leaves nothing that blocks the next one.
class InstanceLock {
public:
    // The lock on `file` (made 0600 when missing), or nothing when another process holds
    // it. Throws std::system_error when the file cannot be opened or locked.
    static std::optional<InstanceLock> claim(const std::filesystem::path& file);

    InstanceLock(InstanceLock&&) noexcept = default;

private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    FileDescriptor fd_;
};

}  // namespace nivlet
