#include "system/CanonicalPath.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace nivlet {

namespace {

std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

std::string parentOf(const std::string& resolved) {
    auto slash = resolved.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : resolved.substr(0, slash);
}

std::string join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

std::string expandTilde(const std::string& path) {
    if (path.empty() || path[0] != '~') return path;
    auto slash = path.find('/');
    std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::string rest = slash == std::string::npos ? "" : path.substr(slash);
    if (user.empty()) return homeFolder() + rest;
    if (const passwd* entry = ::getpwnam(user.c_str()); entry && entry->pw_dir) return entry->pw_dir + rest;
    return path;
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

std::string canonicalPath(const std::string& path) {
    std::string expanded = expandTilde(path);
    if (expanded.empty()) return expanded;
    if (expanded[0] != '/') {
        std::error_code error;
        auto current = std::filesystem::current_path(error);
        expanded = (error ? std::string("/") : current.string()) + "/" + expanded;
    }

    // `resolved` is a real path without links; once a component is missing, the rest of
    // the path is kept lexically in `missing`.
    std::string resolved = "/";
    std::vector<std::string> missing;
    for (const auto& part : components(expanded)) {
        if (part == ".") continue;
        if (part == "..") {
            if (!missing.empty()) {
                missing.pop_back();
            } else {
                resolved = parentOf(resolved);
            }
            continue;
        }
        if (missing.empty()) {
            char buffer[PATH_MAX];
            if (::realpath(join(resolved, part).c_str(), buffer)) {
                resolved = buffer;
                continue;
            }
        }
        missing.push_back(part);
    }
    for (const auto& part : missing) resolved = join(resolved, part);
    return resolved;
}

}  // namespace nivlet
