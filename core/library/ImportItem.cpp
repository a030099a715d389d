#include "library/ImportItem.h"

namespace nivlet {

std::string ImportItem::name() const { return std::filesystem::path(location).filename().string(); }

std::string standardizedPath(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) absolute = path;
    std::string text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace nivlet
