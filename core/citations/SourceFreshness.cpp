#include "citations/SourceFreshness.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "citations/PathParts.h"
#include "platform/MountPoint.h"
#include "platform/URL.h"

namespace nivlet::SourceFreshness {

namespace {

bool isFolderPath(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// How many leading components name a removable disk's folder, or 0 when the path is on no
// such disk. A disk folder under /media, /run/media or /mnt usually stays when the disk is
// taken away, so there the disk counts as attached only while something is mounted on it.
std::size_t diskDepth(const std::vector<std::string_view>& names, bool& needsMount) {
    needsMount = true;
    if (names.size() >= 2 && names[0] == "Volumes") {
        needsMount = false;
        return 2;
    }
    if (names.size() >= 3 && names[0] == "media") return 3;
    if (names.size() >= 4 && names[0] == "run" && names[1] == "media") return 4;
    if (names.size() >= 2 && names[0] == "mnt") return 2;
    return 0;
}

}  // namespace

bool isGone(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return false;
    if (errno != ENOENT && errno != ENOTDIR) return false;
    const std::vector<std::string_view> names = pathParts(path);
    bool needsMount = false;
    const std::size_t depth = diskDepth(names, needsMount);
    if (depth == 0) return true;
    std::string disk;
    for (std::size_t k = 0; k < depth; ++k) (disk += "/") += names[k];
    return isFolderPath(disk) && (!needsMount || isMountPoint(disk));
}

State check(const Source& source) {
    if (source.kind == Source::Kind::web) return NotChecked{};
    if (source.kind != Source::Kind::file || !source.url || !source.record) return None{};
    const std::optional<std::string> path = filePath(*source.url);
    if (!path) return None{};
    return check(*path, *source.record);
}

State check(const std::string& path, const SourceRecord& record) {
    const std::optional<SourceRecord::Status> status = SourceRecord::stat(path);
    if (!status) return isGone(path) ? State(Gone{}) : State(Unknown{});
    if (record.size && record.modified && *record.size == status->size && *record.modified == status->modified)
        return Current{};
    const std::optional<std::string> hash = SourceRecord::fileHash(path);
    if (!hash) return Unknown{};
    if (record.hash == hash) return Current{};
    return Changed{*hash};
}

std::optional<std::string> filePath(const std::string& url) {
    if (URL::scheme(url) != "file") return std::nullopt;
    std::string path = URL::path(url);
    if (path.empty()) return std::nullopt;
    return path;
}

}  // namespace nivlet::SourceFreshness
