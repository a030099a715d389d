/*
 * Takes a file's size, modification time and SHA-256, and converts the resulting record to and
 * from JSON. Opening by path and recording an open descriptor share the same hashing loop and
 * status conversion. Failures to open, stat or read give an empty result, not a partly filled
 * record.
 */
#include "model/SourceRecord.h"

#include <cerrno>
#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/BeneathFolder.h"
#include "platform/FileDescriptor.h"
#include "platform/SHA256.h"

namespace nivlet {

namespace {

SourceRecord::Status statusOf(const struct stat& st) {
    // Joins whole seconds and nanoseconds: 1700000000 s and 250000000 ns become 1700000000.25. A
    // double cannot hold every nanosecond at this size, so compare only values converted in the
    // same way.
    return {static_cast<std::int64_t>(st.st_size),
            static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1000000000.0};
}

std::optional<std::string> hashOf(int fd) {
    // Read in chunks rather than mapped: a mapping of a file that another process truncates
    // meanwhile would fault instead of failing the read.
    SHA256 hash;
    std::string buffer(1 << 20, '\0');
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // Zero means the end of the file, so an empty file still gets a digest, that of no bytes.
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the call before any byte was read; the hash is unchanged and
            // the read can be repeated.
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        hash.update(buffer.data(), static_cast<std::size_t>(n));
    }
    return hexPairs(hash.finish());
}

}  // namespace

std::optional<SourceRecord> SourceRecord::file(const std::string& path, Date at) {
    struct stat st {};
    const FileDescriptor file(BeneathFolder::openRegularFile(path, st));
    if (!file.open()) return std::nullopt;
    // The record takes its status from the descriptor, not from the path again, so size and digest
    // belong to the same file even if the path is replaced meanwhile.
    return ofOpenFile(file.get(), at);
}

std::optional<SourceRecord> SourceRecord::ofOpenFile(int fd, Date at) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    auto digest = hashOf(fd);
    if (!digest) return std::nullopt;
    const Status status = statusOf(st);
    return SourceRecord(at, status.size, status.modified, std::move(digest));
}

std::optional<SourceRecord::Status> SourceRecord::stat(const std::string& path) {
    struct stat st {};
    // The leading colons are needed: inside this class, plain `stat` names the member function.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return statusOf(st);
}

std::optional<std::string> SourceRecord::fileHash(const std::string& path) {
    struct stat st {};
    const FileDescriptor file(BeneathFolder::openRegularFile(path, st));
    if (!file.open()) return std::nullopt;
    return hashOf(file.get());
}

ordered_json SourceRecord::toJson() const {
    ordered_json out = ordered_json::object();
    out["at"] = Json::finite(at, "\"at\"");
    if (size) out["size"] = *size;
    // A modification time that is not finite is dropped, since the field is optional; `at` is
    // required and cannot be left out.
    if (modified && std::isfinite(*modified)) out["modified"] = *modified;
    if (hash) out["hash"] = *hash;
    return out;
}

SourceRecord SourceRecord::fromJson(const ordered_json& value) {
    Json::asObject(value, "a source record");
    return SourceRecord(Json::requiredDouble(value, "at"), Json::optionalInt(value, "size"),
                        Json::optionalDouble(value, "modified"), Json::optionalString(value, "hash"));
}

}  // namespace nivlet
