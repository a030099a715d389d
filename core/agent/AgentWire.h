#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// What the bridge and the app agree on without talking: where the agent socket lives and
// how long a line may be.
namespace nivlet::AgentWire {

// The longest line either side accepts while reading.
inline constexpr std::size_t maxLine = 8'388'608;

inline constexpr std::string_view socketName = "agent.sock";

// "agent.sock" in the support folder while that path has at most 100 UTF-8 bytes; a
// longer one cannot be a socket address, and the socket moves to
// "<fallback folder>/nivlet-<FNV-1a of the folder>.sock".
std::string socketPath(const std::filesystem::path& support);

// The per-user private folder that holds a socket whose proper path is too long:
// $XDG_RUNTIME_DIR when it is set and absolute, else "/tmp/nivlet-<uid>". A shared,
// predictable name in /tmp could be taken by another user first.
std::string fallbackFolder();

// 64-bit FNV-1a.
std::uint64_t fnv1a(std::string_view bytes);

// The lexical standard form of a path: "." and ".." components and repeated or
// trailing slashes removed.
std::string standardized(std::string_view path);

// The short human name of an agent: "Claude Code", "Codex", "Cursor", the trimmed name,
// or "An agent".
std::string displayName(const std::optional<std::string>& client);

}  // namespace nivlet::AgentWire
