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

std::string temporaryBase() {
    const char* base = std::getenv("TMPDIR");
    return base && base[0] == '/' ? base : "/tmp";
}

// A folder made with mkdtemp for this process alone, removed with everything in it when the
// process ends.
class ProcessFolder {
public:
    const std::optional<std::filesystem::path>& get() {
        std::lock_guard guard(lock_);
        if (!folder_ || !isPrivateFolder(*folder_)) {
            folder_.reset();
            std::string pattern = temporaryBase() + "/nivlet-XXXXXX";
            if (::mkdtemp(pattern.data())) folder_ = pattern;
        }
        return folder_;
    }
    ~ProcessFolder() {
        std::error_code ignored;
        if (folder_ && isPrivateFolder(*folder_)) std::filesystem::remove_all(*folder_, ignored);
    }

private:
    std::mutex lock_;
    std::optional<std::filesystem::path> folder_;
};

// One folder per user in the temporary folder, "nivlet-<uid>", shared by all of this
// user's processes so that they leave no folder each behind. When someone else holds that
// name (it is not a private folder of ours), the process makes one of its own instead.
std::optional<std::filesystem::path> sharedFolder() {
    std::filesystem::path folder = temporaryBase() + "/nivlet-" + std::to_string(::geteuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (isPrivateFolder(folder)) return folder;
    static ProcessFolder own;
    return own.get();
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
    if (auto shared = sharedFolder()) {
        if (auto folder = privateFolder(*shared, folderName)) return *folder;
    }
    return {};
}

}  // namespace nivlet
