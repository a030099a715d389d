#pragma once

#include <string_view>
#include <vector>

namespace nivlet {

// The "/"-separated parts of a path, empty ones dropped, so leading, trailing and doubled
// slashes do not matter. The views point into `path`.
inline std::vector<std::string_view> pathParts(std::string_view path) {
    std::vector<std::string_view> list;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) list.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return list;
}

}  // namespace nivlet
