#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "system/Subprocess.h"

namespace nivlet {

// One install of a command-line tool (`claude`, `codex`) and the search for them: in the
// folders of this process's PATH, those the login shell's `which -a` lists and known places,
// newest version first.
struct CLIInstall {
    // The executable as it was found; links are not resolved.
    std::filesystem::path path;
    // The version word the tool printed, for example "2.0.14".
    std::string version;

    // How long the shell run and each version run may take, in seconds.
    static constexpr double searchTimeout = 10;

    CLIInstall(std::filesystem::path path, std::string version) : path(std::move(path)), version(std::move(version)) {}
    bool operator==(const CLIInstall&) const = default;

    // The usable installs of `name`: this process's PATH, then the shell's paths, then
    // `known`, newest first. Never throws: every failure only shortens the list.
    static std::vector<CLIInstall> find(const std::string& name, const std::vector<std::filesystem::path>& known,
                                        std::stop_token stop = {});
    // `name` in each folder of this process's PATH, in order. A login shell sets PATH afresh
    // from the system's profile and can lose folders the person's own shell added; those
    // given to this process come first. Relative folders are left out: they would name
    // whatever folder the process happens to work in.
    static std::vector<std::filesystem::path> searchPaths(const std::string& name);
    // What the login shell ($SHELL, else /bin/sh) lists for `which -a name`. The name
    // reaches the shell as a positional argument, never as part of its command text.
    static std::vector<std::filesystem::path> shellPaths(const std::string& name, std::stop_token stop = {});
    // The executable candidates that give a version, each file once, newest first.
    static std::vector<CLIInstall> installs(const std::vector<std::filesystem::path>& candidates,
                                            std::stop_token stop = {});
    // The first word of `executable --version` that starts with a digit and holds a ".".
    static std::optional<std::string> versionOf(const std::filesystem::path& executable, std::stop_token stop = {});
    // Version words read for ordering: "1.2.3-beta" gives 1, 2.
    static std::vector<long long> versionNumbers(const std::string& version);

    // The path with the home folder shortened to "~".
    std::string displayPath() const;
};

// The environment every run of the tool at `tool` starts with: this process's, without
// the API credentials, and with the tool's own folder and the usual install folders put
// before PATH.
Subprocess::Environment childEnvironment(const std::filesystem::path& tool);

// `name` in the folders where npm puts the programs of packages installed globally by a user
// without root: ~/.npm-global/bin, and $NPM_CONFIG_PREFIX/bin when that is set.
std::vector<std::filesystem::path> npmPaths(const std::string& name);

namespace ClaudeCode {
// The known places of the `claude` tool, in order, npm's last.
std::vector<std::filesystem::path> knownPaths();
}  // namespace ClaudeCode

}  // namespace nivlet

template <>
struct std::hash<nivlet::CLIInstall> {
    std::size_t operator()(const nivlet::CLIInstall& install) const noexcept {
        std::size_t seed = std::hash<std::string>()(install.path.string());
        return seed ^ (std::hash<std::string>()(install.version) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
    }
};
