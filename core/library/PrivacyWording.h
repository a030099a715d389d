#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nivlet {

// The sentences shown beside highlights and around forgetting. They claim only what a forget
// reaches (the library, its search index, its log, its image copies and its own backups) and
// say plainly what it cannot reach.
namespace MemoryWords {
inline constexpr std::string_view highlightLine = "Stored on this computer. Nothing is sent";
inline constexpr std::string_view forgetReaches =
    "Forget removes it from the library, the search index, the log and the app's own backups.";
inline constexpr std::string_view forgetMisses =
    "It does not reach other backups of this computer, or what a provider has already received.";
}  // namespace MemoryWords

// Apps and web sites the reader asked the library not to keep anything from.
struct MemoryExclusions {
    std::vector<std::string> apps;   // compared ignoring case
    std::vector<std::string> sites;  // lower-case hosts, as `site(from:)` gives them

    MemoryExclusions() = default;
    MemoryExclusions(std::vector<std::string> apps, std::vector<std::string> sites)
        : apps(std::move(apps)), sites(std::move(sites)) {}

    // The stored entry that excludes the app, else the site whose host (or a sub-domain of
    // it) the URL names; absent when none does.
    std::optional<std::string> excluding(const std::optional<std::string>& app,
                                         const std::optional<std::string>& url) const;
    // The host to store for what the reader typed ("  WWW.Example.com/path " gives
    // "example.com"); absent when it names no usable host.
    static std::optional<std::string> site(std::string_view typed);

    bool operator==(const MemoryExclusions&) const = default;
};

}  // namespace nivlet
