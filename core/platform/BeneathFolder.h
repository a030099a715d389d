#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "platform/Bytes.h"

// Reading files that must lie inside a folder, when the folder's contents are not ours: a
// link swapped in after a path was checked must not lead the read outside.
namespace nivlet::BeneathFolder {

// Which symbolic links a path beneath the folder may pass through: none at all, or those
// whose targets stay inside the folder (a link leading out fails with EXDEV).
enum class Links { none, inside };

// Opens `relative` beneath `folder` for reading: no component may lead out of the folder
// (openat2 with RESOLVE_BENEATH and RESOLVE_NO_MAGICLINKS), and with `Links::none` no
// component may be a symbolic link. Never blocks on a named pipe. A descriptor, or -1 with
// errno set.
int open(const std::string& folder, const std::string& relative, Links links = Links::none);

// The same, beneath a folder already open as `folder`.
int open(int folder, const std::string& relative, Links links = Links::none);

// Opens the file at `path` for reading, links followed and with no folder to stay in: for a
// path the reader gave. Like `open` it never blocks on a named pipe. A descriptor, with the
// file's status in `status`, when it is a regular file; -1 for anything else, so a device
// that would never end is refused before a byte is read.
int openRegularFile(const std::string& path, struct stat& status);

// `openRegularFile` with no symbolic link allowed in any component of `path` (openat2 with
// RESOLVE_NO_SYMLINKS; ELOOP for a link): for a path that held no link when it was found,
// where a link met when the file is read was swapped in since and must not be followed.
int openRegularFileWithoutLinks(const std::string& path, struct stat& status);

// The bytes of the open file when it is a regular file of at most `maxBytes` bytes; nothing
// for anything else (a folder, a device, a pipe, a larger file) or a read error. A file
// that shrank while it was read is taken as it now is.
std::optional<Bytes> readRegularFile(int fd, std::uint64_t maxBytes);

// The bytes from the descriptor's position to the end of the file, but no more than `count`;
// nothing on a read error. A caller that must refuse a file over some size asks for one byte
// more, so a file that grew after it was measured is still caught.
std::optional<Bytes> readUpTo(int fd, std::uint64_t count);

// `open`, then `readRegularFile`.
std::optional<Bytes> read(const std::string& folder, const std::string& relative, std::uint64_t maxBytes);

}  // namespace nivlet::BeneathFolder
