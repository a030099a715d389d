#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Bytes.h"

namespace nivlet {

// The bytes of the regular file at `path` (links followed) when it holds at most `maxBytes`;
// nothing for anything else or a read error. The open does not block, so a named pipe in
// the file's place cannot hold the caller.
std::optional<Bytes> readRegularFile(const std::string& path, std::uint64_t maxBytes);

}  // namespace nivlet
