#include "import/ImportRunLock.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>

#include "platform/Error.h"

namespace nivlet {

std::optional<ImportRunLock> ImportRunLock::take(const std::filesystem::path& databasePath,
                                                 const std::function<bool()>& stop) {
    const std::filesystem::path path = databasePath.string() + "-import.lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw Error("Couldn't lock the import queue: " + std::string(std::strerror(errno)));
    ImportRunLock lock(fd);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            throw Error("Couldn't lock the import queue: " + std::string(std::strerror(errno)));
        }
        if (stop()) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace nivlet
