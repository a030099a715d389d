#include "citations/DocumentImport.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "import/Importer.h"
#include "platform/FileDescriptor.h"
#include "system/WorkingFolder.h"

namespace nivlet::DocumentImport {

namespace {

// The bytes in a private file of their own (0600, in this user's 0700 working folder), so the
// import reads exactly what was hashed and nothing a link could swap in afterwards.
class PrivateCopy {
public:
    PrivateCopy(const Bytes& bytes, const std::string& extension) {
        std::string pattern = (temporaryWorkingFolder("Documents") / "document-XXXXXX").string();
        const int suffix = extension.empty() ? 0 : static_cast<int>(extension.size() + 1);
        if (suffix > 0) pattern += "." + extension;
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const FileDescriptor file(::mkstemps(name.data(), suffix));
        if (file.get() < 0) return;
        path_ = name.data();
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t wrote = ::write(file.get(), bytes.data() + done, bytes.size() - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                ::unlink(path_.c_str());
                path_.clear();
                return;
            }
            done += static_cast<std::size_t>(wrote);
        }
    }
    ~PrivateCopy() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    PrivateCopy(const PrivateCopy&) = delete;
    PrivateCopy& operator=(const PrivateCopy&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The document of the file, or nothing when it does not import within `limit` seconds.
// PDF and Word files are read in the reader process, which the stop ends for real.
std::optional<Document> imported(const std::string& path, bool recognizeText, double limit) {
    std::stop_source stop;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::thread timer([&] {
        std::unique_lock guard(lock);
        if (!finished.wait_for(guard, std::chrono::duration<double>(limit), [&] { return done; })) stop.request_stop();
    });
    std::optional<Document> document;
    try {
        document = Importer::onLargeStack([&] { return Importer::document(path, recognizeText, stop.get_token()); });
    } catch (const std::exception&) {
        // Every failure of the import (refusal, time-out, stop) means the file has no text.
    }
    {
        std::lock_guard guard(lock);
        done = true;
    }
    finished.notify_one();
    timer.join();
    return document;
}

}  // namespace

std::optional<Document> ofBytes(const Bytes& bytes, const std::string& extension, bool recognizeText, double limit) {
    const PrivateCopy copy(bytes, extension);
    if (copy.path().empty()) return std::nullopt;
    return imported(copy.path(), recognizeText, limit);
}

}  // namespace nivlet::DocumentImport
