#include "platform/MountPoint.h"

#include <sys/stat.h>

namespace nivlet {

bool isMountPoint(const std::string& path) {
    if (path == "/") return true;
    struct stat self {}, parent {};
    if (::stat(path.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) return false;
    if (::stat((path + "/..").c_str(), &parent) != 0) return false;
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

}  // namespace nivlet
