#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nivlet::SnapshotDenyList {

// Folders whose contents are never read from a linked folder: key stores, cloud and
// cluster configurations, tools' sign-in folders. All lower case; an entry of two names
// (".config/gh") denies that folder inside the other.
const std::vector<std::string>& folders();

// File-name patterns never read; only "*" is special (any run of characters). All lower case.
const std::vector<std::string>& files();

// The lines of an ignore file in gitignore syntax that keep the same files out: every file
// pattern except those beginning ".git", then every folder with "/" appended (an entry of
// two names is written "**/a/b/" so it matches at any depth, as a one-name entry does).
std::vector<std::string> lines();

// Whether `path` ("/"-separated, relative or absolute) names a denied file: one of its
// folders is denied, or its last name matches a file pattern. Case never matters.
bool denies(std::string_view path);

// Whether the folder at `path` is a denied folder: its last names are one of `folders()`.
bool deniesFolder(std::string_view path);

// Whether `name` matches `pattern` in which "*" stands for any run of characters.
bool matches(std::string_view name, std::string_view pattern);

}  // namespace nivlet::SnapshotDenyList
