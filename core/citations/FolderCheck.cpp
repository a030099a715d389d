#include "citations/FolderCheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "citations/FolderWalk.h"
#include "citations/SnapshotDenyList.h"
#include "citations/SourceFreshness.h"
#include "platform/MountPoint.h"
#include "platform/NumberText.h"
#include "platform/Text.h"
#include "system/CanonicalPath.h"

namespace nivlet {

FolderError FolderError::tooMany() {
    return FolderError(Case::tooMany, "Over " + groupedNumber(FolderCheck::maxFiles) + " files. Choose a subfolder");
}

namespace {

const std::unordered_set<std::string_view>& codeNames() {
    static const std::unordered_set<std::string_view> names = {
        "makefile", "dockerfile", "rakefile", "gemfile", "podfile", "package.resolved", ".gitignore", ".editorconfig"};
    return names;
}

const std::unordered_set<std::string_view>& codeExtensions() {
    static const std::unordered_set<std::string_view> extensions = {
        "swift", "py",  "pyi",    "js",    "jsx",  "mjs", "cjs", "ts",     "tsx",  "go",  "rs",  "c",
        "h",     "cc",  "cpp",    "hpp",   "m",    "mm",  "java", "kt",    "kts",  "rb",  "php", "cs",
        "fs",    "sh",  "bash",   "zsh",   "fish", "pl",  "lua", "r",      "scala", "clj", "ex", "exs",
        "erl",   "hs",  "ml",     "dart",  "vue",  "svelte", "sql", "html", "css",  "scss", "less", "json",
        "yaml",  "yml", "toml",   "xml",   "plist", "gradle", "ini", "cfg", "lock", "proto", "tf", "cmake"};
    return extensions;
}

// Folders of the system, never the reader's own work.
constexpr std::array<std::string_view, 6> systemTrees{"/etc", "/proc", "/sys", "/dev", "/root", "/var"};

bool isInside(const std::string& path, std::string_view folder) {
    return path == folder || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

std::optional<std::string> realPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
    return std::string(resolved);
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// A leading "~" is the home folder.
std::string expanded(std::string_view path) {
    if (path == "~") return homeFolder();
    if (path.starts_with("~/")) return homeFolder() + std::string(path.substr(1));
    return std::string(path);
}

// Whether a component of the path is a denied folder or matches a denied file pattern.
bool holdsSecrets(const std::string& path) {
    if (SnapshotDenyList::deniesFolder(path)) return true;
    for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        if (SnapshotDenyList::denies(path.substr(0, slash))) return true;
        if (slash == std::string::npos) return false;
    }
}

}  // namespace

std::string FolderStatus::line() const {
    switch (state) {
        case State::ready: return groupedNumber(files) + (files == 1 ? " file" : " files");
        case State::missing: return "Folder not found. Moved or deleted";
        case State::notReachable: return "Folder not reachable. Is its drive connected?";
        case State::notAllowed: return "Not allowed to read this folder. Check the folder's permissions";
        case State::empty: return "Nothing to read in this folder";
        case State::tooLarge: return FolderError::tooMany().message();
    }
    return {};
}

std::vector<std::string> FolderStatus::notes() const {
    if (unreadable <= 0) return {};
    return {std::to_string(unreadable) + (unreadable == 1 ? " folder" : " folders") + " could not be read"};
}

bool FolderStatus::isCode(const std::string& path) {
    const std::string name = Text::lowercased(std::filesystem::path(path).filename().string());
    if (codeNames().contains(name)) return true;
    const auto dot = name.rfind('.');
    return dot != std::string::npos && dot > 0 && codeExtensions().contains(std::string_view(name).substr(dot + 1));
}

namespace FolderCheck {

std::optional<FolderError> refusal(const std::string& resolved, const std::string& home) {
    const std::string homePath = realPath(home).value_or(home);
    if (resolved == "/" || resolved == "/System/Volumes/Data" || isMountPoint(resolved))
        return FolderError::tooBroad("This is a whole disk. Choose a folder on it");
    if (resolved == homePath) return FolderError::tooBroad("This is your home folder. Choose a folder inside it");
    if (homePath.starts_with(resolved + "/"))
        return FolderError::tooBroad("This holds your home folder. Choose a folder inside it");
    if (resolved == homePath + "/Library")
        return FolderError::tooBroad("This is your Library folder. Choose a folder inside it");
    // A system tree is refused, unless the reader's own home folder is in it (root's is /root).
    const bool inHome = isInside(resolved, homePath);
    if (!inHome && std::any_of(systemTrees.begin(), systemTrees.end(),
                               [&](std::string_view tree) { return isInside(resolved, tree); }))
        return FolderError::keptFromModels("This is a system folder. Choose a folder of your own");
    if (holdsSecrets(resolved))
        return FolderError::keptFromModels("Keys and sign-ins are never shared. Choose another folder");
    return std::nullopt;
}

LinkedFolder attach(const std::string& path, std::stop_token stop) {
    const std::string_view trimmed = Text::trimmed(path, Text::isWhitespaceOrNewline);
    const std::string full = expanded(trimmed);
    if (trimmed.find("://") != std::string_view::npos || !full.starts_with("/")) throw FolderError::notLocal();
    const std::optional<std::string> resolved = realPath(full);
    if (!resolved) throw SourceFreshness::isGone(full) ? FolderError::notFound() : FolderError::notReachable();
    if (!isFolder(*resolved)) throw FolderError::notAFolder();
    if (auto refused = refusal(*resolved, homeFolder())) throw *refused;
    FolderWalk walk;
    try {
        walk = FolderWalk::of(*resolved, maxFiles, std::move(stop));
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception&) {
        throw FolderError::notAllowed();
    }
    // A link the shelf could not serve whole is refused here, not shown as too large later.
    if (walk.stopped) throw FolderError::tooMany();
    if (walk.files.empty()) throw FolderError::empty();
    return {*resolved, static_cast<std::int64_t>(walk.files.size())};
}

FolderStatus status(const std::string& path) {
    using State = FolderStatus::State;
    if (!exists(path)) return {SourceFreshness::isGone(path) ? State::missing : State::notReachable, 0, 0, 0};
    if (!isFolder(path)) return {State::missing, 0, 0, 0};
    FolderWalk walk;
    try {
        walk = FolderWalk::of(path, maxFiles);
    } catch (const std::exception&) {
        return {State::notAllowed, 0, 0, 0};
    }
    const auto files = static_cast<std::int64_t>(walk.files.size());
    if (walk.stopped) return {State::tooLarge, files, 0, 0};
    if (files == 0) return {State::empty, 0, walk.unreadable, 0};
    const auto code = std::count_if(walk.files.begin(), walk.files.end(),
                                    [](const FolderWalk::File& file) { return FolderStatus::isCode(file.path); });
    return {State::ready, files, walk.unreadable, static_cast<std::int64_t>(code)};
}

}  // namespace FolderCheck

}  // namespace nivlet
