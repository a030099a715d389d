#pragma once

#include <string>

namespace nivlet {

// One spelling for every way of naming a file: a leading "~" expanded, doubled slashes,
// "." components and a trailing slash removed, and symbolic links resolved as far as the
// path exists; the part that does not exist yet is kept as written. A ".." is taken
// physically where the path before it exists (the parent of a link's target, as the
// system would open it), so a check that a path lies inside a folder cannot be fooled by
// a link followed by "..". Never fails; reads the disk and changes nothing. A relative
// path is taken from the current directory.
std::string canonicalPath(const std::string& path);

// A leading "~" or "~user" replaced by that user's home folder; any other path, or the
// name of a user who does not exist, unchanged.
std::string expandTilde(const std::string& path);

// The current user's home folder: $HOME when set and not empty, else the password entry.
std::string homeFolder();

}  // namespace nivlet
