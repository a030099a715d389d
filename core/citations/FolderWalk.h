#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace nivlet {

// What of a linked folder may be offered to a model: every readable file under it, in a
// fixed order, up to a limit, leaving out version control, build and dependency folders,
// what the folder's own ignore files exclude, secret-bearing files (SnapshotDenyList),
// symbolic links and large files, and counting what it left out. Linking a folder, its
// status and the folder shelf walk the same way, so what they count is what a model sees.
struct FolderWalk {
    struct File {
        std::string path;       // relative to the walked folder, names as on disk, joined by "/"
        std::int64_t size = 0;  // bytes, as the file system reports them
        bool operator==(const File&) const = default;
    };

    std::vector<File> files;
    std::vector<std::string> denied;  // relative paths the deny list kept out, in walk order
    std::int64_t ignored = 0;     // left out by name (build folders, .DS_Store) or by an ignore rule
    std::int64_t links = 0;       // symbolic links met, never followed
    std::int64_t packages = 0;    // folders shown as one document; Linux has none
    std::int64_t large = 0;       // files over `largeFile` bytes
    std::int64_t unreadable = 0;  // subfolders that could not be listed, entries that could not be examined
    bool stopped = false;         // one more file would have gone past the limit

    // A file larger than this is left out, except PDF and Word files.
    static constexpr std::int64_t largeFile = 2'097'152;
    // An ignore file larger than this is not read.
    static constexpr std::int64_t largestIgnoreFile = 1'048'576;

    // Walks `folder` depth first, entries sorted by name in code-point order, taking at most
    // `limit` files. Subfolders are opened beneath the walked folder without following links.
    // Throws Cancelled when `stop` is requested (checked at every folder) and
    // std::system_error when the walked folder itself cannot be listed.
    static FolderWalk of(const std::string& folder, std::int64_t limit, std::stop_token stop = {});
};

}  // namespace nivlet
