#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "citations/IgnoreRules.h"

namespace nivlet {

// The ignore rules a git repository applies to a folder inside it from above: its
// `info/exclude` and the `.gitignore` files of the folders from the repository's top down to
// the folder's parent. git weighs them all when it lists or checks a path, so with them a
// walk of a repository's subfolder leaves out what git leaves out there. (The folder's own
// ignore files, and those below it, are the walk's to read.)
struct RepositoryIgnores {
    // The lower-cased names of the folders from the repository's top down to the folder, the
    // folder's own name last: what its paths are relative to for the rules above it. Empty
    // when the folder is the repository's top or lies in no repository.
    std::vector<std::string> above;
    // Each ignore file with rules, with the depth of the folder it applies from (0: the top),
    // weakest first: `info/exclude`, then the `.gitignore` files from the top down.
    std::vector<std::pair<std::size_t, IgnoreRules>> rules;
    // git ignores the folder itself, or a folder on the way to it: everything in it.
    bool ignoresAll = false;

    // The rules above `folder` (its path resolved first). The repository is the nearest
    // folder, `folder` itself first, that holds a `.git` folder or a `.git` file naming one
    // (a worktree's or a submodule's); the search stops at a file-system boundary, as git's
    // does. Unreadable or oversized ignore files count as absent; nothing here fails.
    static RepositoryIgnores of(const std::string& folder);
};

}  // namespace nivlet
