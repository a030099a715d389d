#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "toolservers/PublishedPage.h"
#include "platform/Text.h"

namespace nivlet::PublishedPage {

namespace {

// Tools that keep worktrees inside a repository put them in "<repository>/.<tool>/worktrees".
constexpr std::string_view worktreesFolder = "worktrees";
// The prefix a coding tool gives the worktrees it makes.
constexpr std::string_view toolPrefix = "t3-";
constexpr std::size_t shortestHashName = 4;
constexpr std::size_t shortestHashPart = 6;
constexpr std::size_t fewestDatedParts = 3;
constexpr std::size_t shortestNumber = 4;

std::vector<std::string> split(std::string_view text, std::string_view separators) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(separators, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string joinedLeading(const std::vector<std::string>& components, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count; ++i) path += "/" + components[i];
    return path.empty() ? "/" : path;
}

bool startsWithDot(std::string_view name) { return !name.empty() && name.front() == '.'; }

// The user-perceived characters of the text.
std::vector<std::string_view> characters(std::string_view text) {
    const auto boundaries = Text::graphemeBoundaries(text);
    std::vector<std::string_view> pieces;
    for (std::size_t i = 0; i + 1 < boundaries.size(); ++i)
        pieces.push_back(text.substr(boundaries[i], boundaries[i + 1] - boundaries[i]));
    return pieces;
}

// The character's one scalar; -1 when it has several.
UChar32 onlyScalar(std::string_view character) {
    std::int32_t offset = 0;
    UChar32 c = -1;
    U8_NEXT(character.data(), offset, static_cast<std::int32_t>(character.size()), c);
    return offset == static_cast<std::int32_t>(character.size()) ? c : -1;
}

bool isHexCharacter(std::string_view character) {
    const UChar32 c = onlyScalar(character);
    const auto within = [c](UChar32 low, UChar32 high) { return c >= low && c <= high; };
    // ASCII and the fullwidth forms.
    return within('0', '9') || within('a', 'f') || within('A', 'F') || within(0xFF10, 0xFF19) ||
           within(0xFF21, 0xFF26) || within(0xFF41, 0xFF46);
}

bool isNumeric(std::string_view character) {
    return u_getIntPropertyValue(Text::firstScalar(character), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isLetterCharacter(std::string_view character) {
    return u_hasBinaryProperty(Text::firstScalar(character), UCHAR_ALPHABETIC);
}

}  // namespace

bool looksLikeHash(std::string_view text) {
    const auto all = characters(text);
    return std::all_of(all.begin(), all.end(), isHexCharacter) && std::any_of(all.begin(), all.end(), isNumeric) &&
           std::any_of(all.begin(), all.end(), isLetterCharacter);
}

bool isMachineMade(std::string_view name) {
    const std::string lower = Text::lowercased(name);
    if (lower.starts_with(toolPrefix)) return true;
    if (Text::graphemeCount(lower) >= shortestHashName && looksLikeHash(lower)) return true;
    const auto parts = split(lower, "-_.");
    if (std::any_of(parts.begin(), parts.end(), [](const std::string& part) {
            return Text::graphemeCount(part) >= shortestHashPart && looksLikeHash(part);
        }))
        return true;
    if (parts.size() >= fewestDatedParts) {
        const auto last = characters(parts.back());
        return last.size() >= shortestNumber && std::all_of(last.begin(), last.end(), isNumeric);
    }
    return false;
}

std::optional<Repository> named(const std::string& name, const std::optional<std::string>& path,
                                const std::string& home) {
    if (name.empty() || startsWithDot(name)) return std::nullopt;
    if (!path) return Repository{name, std::nullopt};
    if (*path == home || *path == "/") return std::nullopt;
    return Repository{name, *path};
}

std::optional<Repository> repository(const std::string& path, const std::string& home) {
    const auto components = split(path, "/");

    const auto last = std::find(components.rbegin(), components.rend(), worktreesFolder);
    if (last != components.rend()) {
        const auto worktrees = static_cast<std::size_t>(components.rend() - last) - 1;  // from 0
        if (worktrees >= 1 && startsWithDot(components[worktrees - 1])) {
            const std::string folder = joinedLeading(components, worktrees - 1);
            if (worktrees == 1 || folder == home) {
                // Worktrees kept in a dot folder of the home folder: the repository is known
                // only by the first name below that is not generated.
                const auto name = std::find_if(components.begin() + static_cast<std::ptrdiff_t>(worktrees) + 1,
                                               components.end(),
                                               [](const std::string& part) { return !isMachineMade(part); });
                if (name == components.end() || name->empty() || startsWithDot(*name)) return std::nullopt;
                return Repository{*name, std::nullopt};
            }
            return named(components[worktrees - 2], folder, home);
        }
    }

    for (std::size_t i = components.size(); i-- > 0;) {
        if (!isMachineMade(components[i])) return named(components[i], joinedLeading(components, i + 1), home);
    }
    return std::nullopt;
}

}  // namespace nivlet::PublishedPage
