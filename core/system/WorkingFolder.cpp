#include "system/WorkingFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace nivlet {

namespace {

// A real folder (not a link) of this user that nobody else may enter or list.
bool isPrivateFolder(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

std::optional<std::filesystem::path> runtimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return std::nullopt;
    if (!isPrivateFolder(runtime)) return std::nullopt;
    return std::filesystem::path(runtime);
}

// Made with mkdtemp, so its name cannot be taken ahead of us; once per process, and again
// when it has gone (a cleaner of the temporary folder may remove it).
std::optional<std::filesystem::path> processFolder() {
    static std::mutex lock;
    static std::optional<std::filesystem::path> folder;
    std::lock_guard guard(lock);
    if (!folder || !isPrivateFolder(*folder)) {
        folder.reset();
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/nivlet-XXXXXX";
        if (::mkdtemp(pattern.data())) folder = pattern;
    }
    return folder;
}

// The folder named `name` in `base`, made when missing; nothing when it cannot be had
// privately.
std::optional<std::filesystem::path> privateFolder(const std::filesystem::path& base, const std::string& name) {
    auto folder = base / name;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (!isPrivateFolder(folder)) return std::nullopt;
    return folder;
}

}  // namespace

std::filesystem::path temporaryWorkingFolder(const std::string& name) {
    const std::string folderName = "Nivlet-" + name;
    if (auto runtime = runtimeFolder()) {
        if (auto folder = privateFolder(*runtime, folderName)) return *folder;
    }
    if (auto own = processFolder()) {
        if (auto folder = privateFolder(*own, folderName)) return *folder;
    }
    return {};
}

}  // namespace nivlet
