#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "platform/Error.h"

namespace nivlet {

// The library file cannot be used for a reason of the file system, said plainly.
class LibraryFileError : public Error {
public:
    // `file` is a symbolic link, a folder, a pipe or another thing that is not a plain file.
    static LibraryFileError notARegularFile(const std::filesystem::path& file);
    // The library can be read but not written (a read-only disk or a file not ours).
    static LibraryFileError notWritable(const std::filesystem::path& file);

private:
    explicit LibraryFileError(std::string sentence) : Error(std::move(sentence)) {}
};

}  // namespace nivlet

namespace nivlet::LibraryFiles {

// The library's folders and files hold the reader's notes and documents, so whatever the
// store creates is private to the user: folders 0700, files 0600.

// Creates `folder` and each missing folder above it with mode 0700; folders that exist
// keep their mode. Throws std::filesystem::filesystem_error.
void createPrivateFolders(const std::filesystem::path& folder);

// Creates an empty file with mode 0600 that must not exist yet (no symbolic link followed).
void createPrivateFile(const std::filesystem::path& file);

// Puts a new, empty file with mode 0600 at `file` unless something is already there: it is
// made under a hidden name and renamed into place, so no descriptor of `file` is ever open
// here. Returns false when something was there first.
bool placeEmptyPrivateFile(const std::filesystem::path& file);

// Narrows an existing regular file of ours to mode 0600 through its path, never through an
// open descriptor: closing any descriptor of a file drops every POSIX lock this process
// holds on it, SQLite's included. A symbolic link is left alone; errors are ignored.
void narrowToPrivate(const std::filesystem::path& file);

// Whether the write-ahead log beside `database` holds anything. Closing the last connection
// folds such a log into the database; without one, closing writes nothing to the database.
bool hasPendingLog(const std::filesystem::path& database);

// Copies the regular file `from` (a symbolic link is refused) into a new file `to` with
// mode 0600; `to` must not exist.
void copyPrivately(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames `from` to `to` without replacing anything already at `to`.
void moveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace nivlet::LibraryFiles
