/*
 * Makes, copies, narrows and moves files on disk with direct system calls, and words the errors
 * shown when a library file cannot be used. System failures become filesystem_error with the errno
 * value kept in the generic category, so callers can tell one cause from another. Placing an empty
 * file builds on two other steps here: it creates the file under a hidden name, then moves it
 * without replacing.
 */
#include "library/LibraryFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <vector>

#include "library/LibraryStoreError.h"
#include "platform/FileDescriptor.h"
#include "platform/UUID.h"

namespace nivlet {

namespace {

std::string shown(const std::filesystem::path& file) {
    // getenv gives a null pointer when HOME is unset, and a std::string must not be built from
    // one.
    const char* home = std::getenv("HOME");
    return LibraryStoreError::abbreviatingHome(file, home != nullptr ? home : "");
}

}  // namespace

LibraryFileError LibraryFileError::notARegularFile(const std::filesystem::path& file) {
    struct stat info {};
    const char* what = "is not a plain file, so it cannot be a library";
    // lstat describes the entry itself, so a link is named as a link and not as its target. When
    // the call fails or the kind is another one, such as a socket, the general sentence above
    // stays.
    if (::lstat(file.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode))
            what = "is a symbolic link; the library is opened only as a plain file, never through a link";
        else if (S_ISDIR(info.st_mode))
            what = "is a folder, not a library file";
        else if (S_ISFIFO(info.st_mode))
            what = "is a named pipe, not a library file";
    }
    return LibraryFileError(shown(file) + " " + what);
}

LibraryFileError LibraryFileError::notWritable(const std::filesystem::path& file) {
    return LibraryFileError("The library " + shown(file) +
                            " cannot be opened for writing: its disk or folder is read-only, or the file is not yours");
}

}  // namespace nivlet

namespace nivlet::LibraryFiles {

namespace fs = std::filesystem;

namespace {

// The error number comes in as an argument, so errno is read before building the exception can
// change it.
[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

[[noreturn]] void fail(const char* what, const fs::path& from, const fs::path& to, int error) {
    throw fs::filesystem_error(what, from, to, std::error_code(error, std::generic_category()));
}


}  // namespace

void createPrivateFolders(const fs::path& folder) {
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
        // symlink_status does not follow links, so a dangling link counts as present and is not
        // put on the list to create.
        if (fs::exists(fs::symlink_status(p, error))) break;
        missing.push_back(p);
        // The root is its own parent, so without this stop the walk would never end.
        if (p == p.parent_path()) break;
    }
    // The list runs from the deepest folder up, so it is made in reverse: with only /a present,
    // /a/b/c collects c then b and creates b first. EEXIST is accepted because another process may
    // have made the folder meanwhile; the last check still refuses anything that is not a folder.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) fail("cannot create folder", *it, errno);
    }
    if (!fs::is_directory(folder, error)) fail("not a folder", folder, ENOTDIR);
}

void createPrivateFile(const fs::path& file) {
    FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) fail("cannot create file", file, errno);
}

bool placeEmptyPrivateFile(const fs::path& file) {
    // The hidden name sits in the same folder, so the rename stays within one file system. If the
    // move fails the hidden file is removed, and only "something is already there" becomes false;
    // other errors go on to the caller.
    fs::path hidden = file.parent_path() / ("." + file.filename().string() + "-" + UUID::random().string());
    createPrivateFile(hidden);
    try {
        moveNoReplace(hidden, file);
        return true;
    } catch (const fs::filesystem_error& error) {
        std::error_code ignored;
        fs::remove(hidden, ignored);
        if (error.code() == std::errc::file_exists) return false;
        throw;
    }
}

void narrowToPrivate(const fs::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) return;
    // The mask keeps the owner's bits and clears the rest, so 0644 becomes 0600 and 0444 becomes
    // 0400, never wider than before.
    if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0)
        ::fchmodat(AT_FDCWD, file.c_str(), info.st_mode & 0700, AT_SYMLINK_NOFOLLOW);
}

bool hasPendingLog(const fs::path& database) {
    struct stat info {};
    return ::lstat((database.string() + "-wal").c_str(), &info) == 0 && info.st_size > 0;
}

void copyPrivately(const fs::path& from, const fs::path& to) {
    FileDescriptor source(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (source.get() < 0) fail("cannot open file", from, errno);
    struct stat info {};
    // The kind is checked on the open descriptor, so it belongs to the very file that is read
    // below, whatever happens to the path.
    if (::fstat(source.get(), &info) != 0) fail("cannot read file", from, errno);
    if (!S_ISREG(info.st_mode)) fail("not a regular file", from, EINVAL);
    FileDescriptor target(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (target.get() < 0) fail("cannot create file", to, errno);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            fail("cannot read file", from, errno);
        }
        // write may take fewer bytes than asked, so the rest is sent again from where it stopped;
        // EINTR repeats the call with nothing lost.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(target.get(), buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                fail("cannot write file", to, errno);
            }
            done += put;
        }
    }
    if (::fsync(target.get()) != 0) fail("cannot write file", to, errno);
    // Some file systems report a failed write only at close, so its result counts as part of the
    // copy.
    if (!target.close()) fail("cannot write file", to, errno);
}

void moveNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS) fail("cannot move", from, to, error);
    // A file system without the no-replace rename: check, then rename.
    std::error_code ignored;
    // EEXIST is raised by hand so that placeEmptyPrivateFile sees the same file_exists code on
    // both ways of moving.
    if (fs::exists(fs::symlink_status(to, ignored))) fail("cannot move", from, to, EEXIST);
    if (::rename(from.c_str(), to.c_str()) != 0) fail("cannot move", from, to, errno);
}

}  // namespace nivlet::LibraryFiles
