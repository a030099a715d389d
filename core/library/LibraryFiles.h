#pragma once

#include <filesystem>

namespace nivlet::LibraryFiles {

// The library's folders and files hold the reader's notes and documents, so whatever the
// store creates is private to the user: folders 0700, files 0600.

// Creates `folder` and each missing folder above it with mode 0700; folders that exist
// keep their mode. Throws std::filesystem::filesystem_error.
void createPrivateFolders(const std::filesystem::path& folder);

// Creates an empty file with mode 0600 that must not exist yet (no symbolic link followed).
void createPrivateFile(const std::filesystem::path& file);

// Narrows an existing file to mode 0600 when it is a regular file of ours; errors are ignored.
void makePrivate(const std::filesystem::path& file);

// Copies the regular file `from` (a symbolic link is refused) into a new file `to` with
// mode 0600; `to` must not exist.
void copyPrivately(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames `from` to `to` without replacing anything already at `to`.
void moveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace nivlet::LibraryFiles
