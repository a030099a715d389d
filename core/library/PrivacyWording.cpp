/*
 * Decides whether an app or a web address is on the reader's exclusion list, and turns a typed
 * address into the form that list stores. Both sides take their host from hostOf, so a stored site
 * and a visited URL are cut in the same way before they are compared.
 */
#include "library/PrivacyWording.h"

#include <algorithm>

#include "platform/Text.h"

namespace nivlet {

namespace {

bool isSchemeCharacter(char c, bool first) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return first ? letter : letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The host of a URL with an authority ("scheme://[user@]host[:port]/…"), as written (still
// percent-encoded); absent when the text has no authority, an empty host or a port that is
// not a number.
std::optional<std::string> hostOf(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || url.substr(colon + 1, 2) != "//") return std::nullopt;
    for (std::size_t i = 0; i < colon; ++i)
        if (!isSchemeCharacter(url[i], i == 0)) return std::nullopt;
    std::string_view authority = url.substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // The last '@' ends the user part, so an earlier one belongs to the user name and not to the
    // host.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority, port;
    // A bracketed host such as "[::1]:80" has colons of its own, so the port is looked for after
    // the ']' and the brackets stay in the host.
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        port = authority.substr(close + 1);
        if (!port.empty() && !port.starts_with(':')) return std::nullopt;
        if (!port.empty()) port.remove_prefix(1);
    } else if (const std::size_t last = authority.rfind(':'); last != std::string_view::npos) {
        host = authority.substr(0, last);
        port = authority.substr(last + 1);
    }
    // An empty port passes, so "example.com:" still gives "example.com".
    if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    if (host.empty()) return std::nullopt;
    return std::string(host);
}

}  // namespace

std::optional<std::string> MemoryExclusions::excluding(const std::optional<std::string>& app,
                                                       const std::optional<std::string>& url) const {
    // Apps are checked before sites, so when both match, the app's entry is returned, spelled as
    // it is stored.
    if (app) {
        const std::string wanted = Text::lowercased(*app);
        for (const auto& entry : apps)
            if (Text::lowercased(entry) == wanted) return entry;
    }
    if (!url) return std::nullopt;
    const auto host = hostOf(*url);
    if (!host) return std::nullopt;
    const std::string lower = Text::lowercased(*host);
    // The size test asks for at least one character before the dot: for "example.com" (11),
    // "a.example.com" (13) is longer than 12 and matches. Entries are compared as stored, so they
    // must already be lower case.
    for (const auto& entry : sites) {
        // The site itself and its sub-domains, never a host that merely ends in the same letters.
        if (lower == entry || (lower.size() > entry.size() + 1 && lower.ends_with("." + entry))) return entry;
    }
    return std::nullopt;
}

std::optional<std::string> MemoryExclusions::site(std::string_view typed) {
    std::string text = Text::lowercased(Text::trimmed(typed, Text::isWhitespaceOrNewline));
    if (text.empty()) return std::nullopt;
    // hostOf needs a scheme, and readers often type none; this one is only there to be parsed and
    // is not stored.
    if (text.find("://") == std::string::npos) text = "https://" + text;
    auto host = hostOf(text);
    // A host without a dot, such as "localhost", is refused.
    if (!host || host->find('.') == std::string::npos || host->find(' ') != std::string::npos) return std::nullopt;
    if (host->starts_with("www.")) host->erase(0, 4);
    return host;
}

}  // namespace nivlet
