#include "citations/RepositoryIgnores.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "citations/FolderWalk.h"
#include "platform/BeneathFolder.h"
#include "platform/Characters.h"
#include "platform/Text.h"

namespace nivlet {

namespace {

namespace fs = std::filesystem;

std::optional<IgnoreRules> ignoreFile(const fs::path& folder, const std::string& relative) {
    return IgnoreRules::ofFile(BeneathFolder::read(folder.string(), relative, FolderWalk::largestIgnoreFile));
}

// The first line of one of git's small files (a `.git` file, `commondir`), trimmed; nothing
// when it is no regular file of at most a few kilobytes.
std::optional<std::string> firstLine(const fs::path& folder, const std::string& name) {
    constexpr std::uint64_t largest = 4096;
    const std::optional<Bytes> bytes = BeneathFolder::read(folder.string(), name, largest);
    if (!bytes) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return trimmedText(text.substr(0, text.find('\n')));
}

// The repository data folder that `.git` in `folder` is or names ("gitdir: …" in a file), if any.
std::optional<fs::path> gitFolder(const fs::path& folder) {
    const fs::path git = folder / ".git";
    std::error_code error;
    if (fs::is_directory(git, error)) return git;
    const std::optional<std::string> line = firstLine(folder, ".git");
    constexpr std::string_view mark = "gitdir:";
    if (!line || !line->starts_with(mark)) return std::nullopt;
    const fs::path named = trimmedText(std::string_view(*line).substr(mark.size()));
    return named.is_absolute() ? named : folder / named;
}

// The folder of `info/exclude`: a worktree shares its main repository's, named in `commondir`.
fs::path commonFolder(const fs::path& gitData) {
    const std::optional<std::string> line = firstLine(gitData, "commondir");
    if (!line || line->empty()) return gitData;
    const fs::path common = *line;
    return common.is_absolute() ? common : gitData / common;
}

// The device of `path`, or nothing when it cannot be examined.
std::optional<dev_t> deviceOf(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return info.st_dev;
}

}  // namespace

RepositoryIgnores RepositoryIgnores::of(const std::string& folder) {
    std::error_code error;
    const fs::path resolved = fs::canonical(folder, error);
    if (error) return {};
    const std::optional<dev_t> device = deviceOf(resolved);
    fs::path top = resolved;
    std::optional<fs::path> gitData = gitFolder(top);
    while (!gitData && top.has_relative_path()) {
        top = top.parent_path();
        if (deviceOf(top) != device) return {};
        gitData = gitFolder(top);
    }
    if (!gitData) return {};

    RepositoryIgnores result;
    if (auto rules = ignoreFile(commonFolder(*gitData), "info/exclude")) result.rules.emplace_back(0, std::move(*rules));
    // Down from the top: each folder on the way is first judged by the rules above it, then
    // adds its own; the linked folder's own ignore file is left to the walk.
    fs::path at = top;
    for (const fs::path& name : resolved.lexically_relative(top)) {
        if (name == ".") break;
        if (auto rules = ignoreFile(at, ".gitignore")) result.rules.emplace_back(result.above.size(), std::move(*rules));
        at /= name;
        result.above.push_back(Text::lowercased(name.string()));
        for (auto entry = result.rules.rbegin(); entry != result.rules.rend() && !result.ignoresAll; ++entry) {
            if (auto decision = entry->second.decide(result.above, entry->first, true)) {
                result.ignoresAll = *decision;
                break;
            }
        }
        if (result.ignoresAll) break;
    }
    return result;
}

}  // namespace nivlet
