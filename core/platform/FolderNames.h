#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace nivlet {

// The names in a folder as far as they can be read, in no set order: none when the folder cannot
// be opened, and those read before the first failure when a read fails midway. Symbolic links are
// listed, not followed.
std::vector<std::string> folderNames(const std::filesystem::path& folder);

}  // namespace nivlet
