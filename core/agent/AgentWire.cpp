/*
 * Derives the agent socket's path from the support folder, the environment and the user id, so two
 * processes with the same inputs reach the same path without exchanging it. `socketPath` falls
 * back to a hashed name when the plain path is too long. A change to the limit, hash or path form
 * must reach both ends together.
 */
#include "agent/AgentWire.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

#include <unicode/locid.h>
#include <unicode/uchar.h>

#include "platform/Text.h"

namespace nivlet::AgentWire {

std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    // Unsigned bytes matter: a sign-extended one would alter the high bits. The product wraps
    // modulo 2^64.
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string standardized(std::string_view path) {
    const bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part == "..") {
            // A ".." removes the part before it; with none left it is dropped in an absolute path
            // and kept in a relative one. "/a/./b//../c/" gives "/a/c", and "../x" stays.
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (!absolute) parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) result += '/';
        result += parts[i];
    }
    return result.empty() ? "." : result;
}

std::string fallbackFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        return standardized(runtime) + "/nivlet";
    }
    return "/tmp/nivlet-" + std::to_string(getuid());
}

std::string socketPath(const std::filesystem::path& support) {
    const std::string candidate = (support / socketName).string();
    if (candidate.size() < 101) return candidate;
    char hex[17];
    // Standardizing first gives "/a/b/" and "/a/./b" the same socket. Sixteen hex digits and the
    // NUL fill `hex`.
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(fnv1a(standardized(support.string()))));
    return fallbackFolder() + "/nivlet-" + hex + ".sock";
}

std::string displayName(const std::optional<std::string>& client) {
    icu::UnicodeString name = Text::toUTF16(client.value_or(""));
    int32_t start = 0, end = name.length();
    while (start < end && u_isUWhiteSpace(name.char32At(start))) start = name.moveIndex32(start, 1);
    while (end > start && u_isUWhiteSpace(name.char32At(name.moveIndex32(end, -1)))) end = name.moveIndex32(end, -1);
    name = icu::UnicodeString(name, start, end - start);
    icu::UnicodeString lowered(name);
    // The root locale keeps matching independent of the user's language; the copy leaves the
    // returned name's own capitals alone.
    lowered.toLower(icu::Locale::getRoot());
    const std::string lower = Text::toUTF8(lowered);
    if (lower.find("claude") != std::string::npos) return "Claude Code";
    if (lower.find("codex") != std::string::npos) return "Codex";
    if (lower.find("cursor") != std::string::npos) return "Cursor";
    if (!name.isEmpty()) return Text::toUTF8(name);
    return "An agent";
}

}  // namespace nivlet::AgentWire
