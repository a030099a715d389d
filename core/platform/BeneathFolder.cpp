#include "platform/BeneathFolder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileDescriptor.h"

namespace nivlet::BeneathFolder {

namespace {

// Read-only, and never waiting for a writer on a named pipe nor taking a terminal for the process's own.
constexpr int readingFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The descriptor when it is open on a regular file, with the file's status; -1 (and the
// descriptor closed) for anything else.
int regularOnly(int fd, struct stat& status) {
    FileDescriptor file(fd);
    if (!file.open() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    return file.release();
}

// openat2 of `path` from `folder` for reading, never through a magic link, with `resolve`'s
// further rules, and with no symbolic link in any component under `Links::none`.
int openResolved(int folder, const std::string& path, std::uint64_t resolve, Links links) {
    // A NUL would end the name the system opens before the one the caller checked.
    if (path.find('\0') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    open_how how{};
    how.flags = readingFlags;
    how.resolve = resolve | RESOLVE_NO_MAGICLINKS;
    if (links == Links::none) {
        how.flags |= O_NOFOLLOW;
        how.resolve |= RESOLVE_NO_SYMLINKS;
    }
    return static_cast<int>(::syscall(SYS_openat2, folder, path.c_str(), &how, sizeof how));
}

}  // namespace

int open(const std::string& folder, const std::string& relative, Links links) {
    // A NUL would end the name the system opens before the one the caller checked.
    if (folder.find('\0') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    const FileDescriptor directory(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!directory.open()) return -1;
    return open(directory.get(), relative, links);
}

int open(int folder, const std::string& relative, Links links) {
    return openResolved(folder, relative, RESOLVE_BENEATH, links);
}

int openRegularFile(const std::string& path, struct stat& status) {
    return regularOnly(::open(path.c_str(), readingFlags), status);
}

int openRegularFileWithoutLinks(const std::string& path, struct stat& status) {
    return regularOnly(openResolved(AT_FDCWD, path, 0, Links::none), status);
}

std::optional<Bytes> readRegularFile(int fd, std::uint64_t maxBytes) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > maxBytes) return std::nullopt;
    return readUpTo(fd, static_cast<std::uint64_t>(info.st_size));
}

std::optional<Bytes> readUpTo(int fd, std::uint64_t count) {
    Bytes bytes(static_cast<std::size_t>(count));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

std::optional<Bytes> read(const std::string& folder, const std::string& relative, std::uint64_t maxBytes) {
    const FileDescriptor descriptor(open(folder, relative));
    if (descriptor.get() < 0) return std::nullopt;
    return readRegularFile(descriptor.get(), maxBytes);
}

}  // namespace nivlet::BeneathFolder
