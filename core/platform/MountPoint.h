#pragma once

#include <string>

namespace nivlet {

// Whether `path` is the root of a mounted file system: "/", or a folder on another device
// than its parent. False when either cannot be examined.
bool isMountPoint(const std::string& path);

}  // namespace nivlet
