/*
 * Lists a folder through the error-code forms of directory_iterator, so a failure ends the loop
 * and keeps the names already gathered.
 */
#include "platform/FolderNames.h"

namespace nivlet {

std::vector<std::string> folderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (const std::filesystem::directory_iterator end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    return names;
}

}  // namespace nivlet
