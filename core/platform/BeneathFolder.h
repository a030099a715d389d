#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Bytes.h"

// Reading files that must lie inside a folder, when the folder's contents are not ours: a
// link swapped in after a path was checked must not lead the read outside.
namespace nivlet::BeneathFolder {

// Opens `relative` beneath `folder` for reading: no component may be a symbolic link and
// none may lead out of the folder (openat2 with RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS).
// Never blocks on a named pipe. A descriptor, or -1 with errno set.
int open(const std::string& folder, const std::string& relative);

// The bytes of the open file when it is a regular file of at most `maxBytes` bytes; nothing
// for anything else (a folder, a device, a pipe, a larger file) or a read error. A file
// that shrank while it was read is taken as it now is.
std::optional<Bytes> readRegularFile(int fd, std::uint64_t maxBytes);

// `open`, then `readRegularFile`.
std::optional<Bytes> read(const std::string& folder, const std::string& relative, std::uint64_t maxBytes);

}  // namespace nivlet::BeneathFolder
