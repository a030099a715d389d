#include "system/CLIInstall.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>

#include <unicode/uchar.h>

#include "platform/Text.h"
#include "system/CanonicalPath.h"


namespace nivlet {

namespace {

constexpr const char* fallbackShell = "/bin/sh";
constexpr const char* fallbackSearchPath = "/usr/bin:/bin:/usr/sbin:/sbin";

std::string decoded(const Bytes& bytes) { return Text::toUTF8(Text::toUTF16(toString(bytes))); }

bool isExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error) && ::access(path.c_str(), X_OK) == 0;
}

std::string loginShell() {
    const char* shell = std::getenv("SHELL");
    if (shell && *shell && isExecutableFile(shell)) return shell;
    return fallbackShell;
}

std::string trimmedBlanks(const std::string& text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::optional<long long> decimalInteger(const std::string& piece) {
    std::size_t start = !piece.empty() && (piece[0] == '+' || piece[0] == '-') ? 1 : 0;
    if (start == piece.size()) return std::nullopt;
    if (!std::all_of(piece.begin() + static_cast<long>(start), piece.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(piece.c_str(), &end, 10);
    if (errno == ERANGE) return std::nullopt;
    return value;
}

// Version a comes before b when its numbers are greater; a list that begins another is the
// smaller one.
bool newer(const std::vector<long long>& a, const std::vector<long long>& b) {
    return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end());
}

}  // namespace

std::vector<CLIInstall> CLIInstall::find(const std::string& name, const std::vector<std::filesystem::path>& known,
                                         std::stop_token stop) {
    auto candidates = searchPaths(name);
    const auto shell = shellPaths(name, stop);
    candidates.insert(candidates.end(), shell.begin(), shell.end());
    candidates.insert(candidates.end(), known.begin(), known.end());
    return installs(candidates, stop);
}

std::vector<std::filesystem::path> CLIInstall::searchPaths(const std::string& name) {
    std::vector<std::filesystem::path> paths;
    const char* path = std::getenv("PATH");
    const std::string_view folders = path ? path : "";
    for (std::size_t start = 0; start < folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string_view folder = folders.substr(start, end - start);
        if (folder.starts_with('/')) paths.push_back(std::filesystem::path(folder) / name);
        start = end + 1;
    }
    return paths;
}

std::vector<std::filesystem::path> CLIInstall::shellPaths(const std::string& name, std::stop_token stop) {
    Subprocess::Output output;
    try {
        // "-l" makes it a login shell, so the search path is the one the person's own
        // terminal has. "$1" is the name, passed apart from the command text.
        output = Subprocess::run(loginShell(), {"-lc", "which -a -- \"$1\"", "sh", name}, std::nullopt,
                                 std::nullopt, {}, searchTimeout, stop);
    } catch (const std::exception&) {
        return {};
    }
    std::vector<std::filesystem::path> paths;
    std::string text = decoded(output.stdout);
    std::size_t start = 0;
    while (start < text.size()) {
        auto feed = text.find('\n', start);
        if (feed == std::string::npos) feed = text.size();
        std::string piece = trimmedBlanks(text.substr(start, feed - start));
        if (!piece.empty() && piece[0] == '/') paths.emplace_back(piece);
        start = feed + 1;
    }
    return paths;
}

std::vector<CLIInstall> CLIInstall::installs(const std::vector<std::filesystem::path>& candidates,
                                             std::stop_token stop) {
    std::set<std::string> seen;
    std::vector<CLIInstall> found;
    for (const auto& candidate : candidates) {
        if (!isExecutableFile(candidate)) continue;
        char resolved[PATH_MAX];
        std::string key = ::realpath(candidate.c_str(), resolved) ? resolved : candidate.string();
        // Marked before its version is asked, so a later link to the same file is skipped
        // even when this one gives no version.
        if (!seen.insert(key).second) continue;
        if (auto word = versionOf(candidate, stop)) found.emplace_back(candidate, *word);
    }
    std::stable_sort(found.begin(), found.end(), [](const CLIInstall& a, const CLIInstall& b) {
        return newer(versionNumbers(a.version), versionNumbers(b.version));
    });
    return found;
}

std::optional<std::string> CLIInstall::versionOf(const std::filesystem::path& executable, std::stop_token stop) {
    Subprocess::Output output;
    try {
        output = Subprocess::run(executable, {"--version"}, childEnvironment(executable), std::nullopt, {},
                                 searchTimeout, stop);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (output.status != 0) return std::nullopt;

    icu::UnicodeString text = Text::toUTF16(toString(output.stdout));
    int32_t index = 0;
    while (index < text.length()) {
        while (index < text.length() && u_isUWhiteSpace(text.char32At(index))) index = text.moveIndex32(index, 1);
        int32_t start = index;
        while (index < text.length() && !u_isUWhiteSpace(text.char32At(index))) index = text.moveIndex32(index, 1);
        if (start == index) break;
        icu::UnicodeString word(text, start, index - start);
        bool numeric = u_getIntPropertyValue(word.char32At(0), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
        if (numeric && word.indexOf(u'.') >= 0) return Text::toUTF8(word);
    }
    return std::nullopt;
}

std::vector<long long> CLIInstall::versionNumbers(const std::string& version) {
    std::vector<long long> numbers;
    std::size_t start = 0;
    while (start <= version.size()) {
        auto dot = version.find('.', start);
        if (dot == std::string::npos) dot = version.size();
        if (dot > start) {
            if (auto number = decimalInteger(version.substr(start, dot - start))) numbers.push_back(*number);
        }
        start = dot + 1;
    }
    return numbers;
}

std::string CLIInstall::displayPath() const {
    const std::string home = homeFolder();
    const std::string shown = path.string();
    if (shown.size() > home.size() && shown.compare(0, home.size(), home) == 0 && shown[home.size()] == '/')
        return "~" + shown.substr(home.size());
    return shown;
}

Subprocess::Environment childEnvironment(const std::filesystem::path& tool) {
    Subprocess::Environment environment = Subprocess::inherited();
    // The tools are to use the reader's own sign-in, never a key this process was given.
    environment.erase("ANTHROPIC_API_KEY");
    environment.erase("ANTHROPIC_AUTH_TOKEN");

    auto inherited = environment.find("PATH");
    std::string searchPath =
        inherited != environment.end() && !inherited->second.empty() ? inherited->second : fallbackSearchPath;
    environment["PATH"] = tool.parent_path().string() + ":" + homeFolder() + "/.local/bin" + ":" +
                          "/opt/homebrew/bin" + ":" + "/usr/local/bin" + ":" + searchPath;
    return environment;
}

std::vector<std::filesystem::path> npmPaths(const std::string& name) {
    std::vector<std::filesystem::path> paths{std::filesystem::path(homeFolder()) / ".npm-global/bin" / name};
    const char* prefix = std::getenv("NPM_CONFIG_PREFIX");
    if (prefix && prefix[0] == '/') paths.push_back(std::filesystem::path(prefix) / "bin" / name);
    return paths;
}

namespace ClaudeCode {

std::vector<std::filesystem::path> knownPaths() {
    const std::filesystem::path home = homeFolder();
    std::vector<std::filesystem::path> paths{home / ".local/bin/claude", home / ".claude/local/claude",
                                             "/opt/homebrew/bin/claude", "/usr/local/bin/claude"};
    const auto npm = npmPaths("claude");
    paths.insert(paths.end(), npm.begin(), npm.end());
    return paths;
}

}  // namespace ClaudeCode

}  // namespace nivlet
