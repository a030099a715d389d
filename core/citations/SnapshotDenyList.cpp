/*
 * Decides from the text of a path alone, without looking at the disk, whether a file or folder is
 * denied. Two fixed lists feed everything: `denies` and `deniesFolder` lower-case the path, split
 * it into names and compare those with the lists, which are split once on first use. The split
 * forms are views into the static strings, so the lists must never change or go away. `lines`
 * writes the same lists out as ignore rules.
 */
#include "citations/SnapshotDenyList.h"

#include <algorithm>

#include "citations/PathParts.h"
#include "platform/Text.h"

namespace nivlet::SnapshotDenyList {

namespace {

// Whether the folder entry's names stand, one after another, among `folders`.
bool holdsFolder(const std::vector<std::string_view>& folders, const std::vector<std::string_view>& entry) {
    // An empty entry would compare equal at the first position and so deny every path that has a
    // folder.
    if (entry.empty() || entry.size() > folders.size()) return false;
    for (std::size_t at = 0; at + entry.size() <= folders.size(); ++at)
        if (std::equal(entry.begin(), entry.end(), folders.begin() + static_cast<std::ptrdiff_t>(at))) return true;
    return false;
}

}  // namespace

const std::vector<std::string>& folders() {
    // Paths are lower-cased before comparison, so an entry with a capital letter would never
    // match.
    static const std::vector<std::string> list = {
        ".aws", ".ssh", ".gnupg", ".kube", ".docker", ".claude", ".secrets", "secrets",
        // Sign-in and token folders of further tools and clouds.
        ".codex", ".azure", ".config/gh", ".config/gcloud",
    };
    return list;
}

const std::vector<std::string>& files() {
    static const std::vector<std::string> list = {
        ".env", ".env.*", "*.env", ".envrc", "*.pem", "*.key", "*.p12", "*.pfx", "*.ppk", "*.keystore", "*.jks",
        "*.mobileprovision", "id_rsa*", "id_dsa*", "id_ecdsa*", "id_ed25519*", ".npmrc", ".pypirc", ".netrc",
        ".git-credentials", ".pgpass", ".mcp.json", "credentials", "credentials.*", "secret.*", "secrets.*",
        "service-account*.json", "*.tfstate", "*.tfstate.*", "*.tfvars",
        // Further credential stores: Vault and Terraform tokens, password databases, Apple and
        // VPN keys, web and S3 passwords, shell and REPL histories, tools' token files.
        ".vault-token", ".terraformrc", "*.kdbx", "*.p8", "*.ovpn", ".htpasswd", ".s3cfg", ".boto", ".*_history",
        ".history", "fish_history", "auth.json", "token.json",
    };
    return list;
}

std::vector<std::string> lines() {
    std::vector<std::string> list;
    for (const std::string& pattern : files())
        if (!pattern.starts_with(".git")) list.push_back(pattern);
    for (const std::string& folder : folders())
        list.push_back(folder.find('/') == std::string::npos ? folder + "/" : "**/" + folder + "/");
    return list;
}

namespace {

// A pattern's pieces between its stars (k stars give k + 1 pieces, empty ones kept).
std::vector<std::string_view> starPieces(std::string_view pattern) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t star = pattern.find('*'); star != std::string_view::npos; star = pattern.find('*', start)) {
        pieces.push_back(pattern.substr(start, star - start));
        start = star + 1;
    }
    // Added even when empty, so there is at least one piece: "*.tfstate.*" gives "", ".tfstate."
    // and "".
    pieces.push_back(pattern.substr(start));
    return pieces;
}

// The lists are taken apart once, since every entry of a walked folder is tested against them.
std::vector<std::vector<std::string_view>> takenApart(const std::vector<std::string>& list,
                                                      std::vector<std::string_view> (*split)(std::string_view)) {
    std::vector<std::vector<std::string_view>> parts;
    // Bound by reference, because the views must point into `list` itself and not into a copy that
    // dies with the loop.
    for (const std::string& entry : list) parts.push_back(split(entry));
    return parts;
}

const std::vector<std::vector<std::string_view>>& folderNames() {
    static const auto names = takenApart(folders(), pathParts);
    return names;
}

const std::vector<std::vector<std::string_view>>& filePieces() {
    static const auto pieces = takenApart(files(), starPieces);
    return pieces;
}

bool matchesPieces(std::string_view name, const std::vector<std::string_view>& pieces) {
    if (pieces.size() == 1) return name == pieces.front();

    std::size_t total = 0;
    for (std::string_view piece : pieces) total += piece.size();
    if (!name.starts_with(pieces.front()) || name.size() < total) return false;

    std::string_view rest = name.substr(pieces.front().size());
    // Taking the leftmost find leaves the longest rest for later pieces, so no backtracking is
    // needed. For "a.tfstate.bak" and "*.tfstate.*" the rest becomes "bak", which the empty last
    // piece accepts.
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
        if (pieces[i].empty()) continue;
        std::size_t found = rest.find(pieces[i]);
        if (found == std::string_view::npos) return false;
        rest = rest.substr(found + pieces[i].size());
    }
    return rest.ends_with(pieces.back());
}

}  // namespace

bool deniesFolder(std::string_view path) {
    const std::string lowered = Text::lowercased(path);
    const std::vector<std::string_view> names = pathParts(lowered);
    return std::any_of(folderNames().begin(), folderNames().end(), [&](const std::vector<std::string_view>& entry) {
        // Compared from the back, so "u/.config/gh" is denied but "u/.config" is not; the size
        // test keeps `std::equal` from running past `names`.
        return entry.size() <= names.size() && std::equal(entry.rbegin(), entry.rend(), names.rbegin());
    });
}

// Case counts here, since neither argument is lower-cased: "A.PEM" does not match "*.pem".
bool matches(std::string_view name, std::string_view pattern) { return matchesPieces(name, starPieces(pattern)); }

bool denies(std::string_view path) {
    const std::string lowered = Text::lowercased(path);
    std::vector<std::string_view> names = pathParts(lowered);
    if (names.empty()) return false;
    const std::string_view file = names.back();
    // The last name is tested only as a file, so "a/secrets" passes while "a/secrets/b" is denied.
    names.pop_back();
    for (const auto& folder : folderNames())
        if (holdsFolder(names, folder)) return true;
    return std::any_of(filePieces().begin(), filePieces().end(),
                       [&](const std::vector<std::string_view>& pieces) { return matchesPieces(file, pieces); });
}

}  // namespace nivlet::SnapshotDenyList
