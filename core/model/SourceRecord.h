#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "platform/Date.h"
#include "platform/Json.h"
#include "platform/Record.h"

namespace nivlet {

// A file's size, modification time and digest as read at one moment, to tell later whether
// the file changed.
struct SourceRecord {
    Date at = 0;                          // when the record was taken
    std::optional<std::int64_t> size;     // bytes
    std::optional<double> modified;       // seconds since 1970-01-01 UTC (the file system's stamp), with fraction
    std::optional<std::string> hash;      // SHA-256 of the bytes, 64 lower-case hexadecimal characters

    SourceRecord() = default;
    SourceRecord(Date at, std::optional<std::int64_t> size, std::optional<double> modified,
                 std::optional<std::string> hash)
        : at(at), size(size), modified(modified), hash(std::move(hash)) {}

    struct Status {
        std::int64_t size = 0;
        double modified = 0;  // seconds since 1970
        bool operator==(const Status&) const = default;
    };

    // Only regular files have a record (symbolic links followed): a directory, a FIFO or a
    // device has none, so no read can block or never end.
    // The record of the file at `path`, taken at `at`; nothing when its status or bytes cannot be read.
    static std::optional<SourceRecord> file(const std::string& path, Date at);
    // The same for the regular file open as `fd`, read from its current position.
    static std::optional<SourceRecord> ofOpenFile(int fd, Date at);
    // stat(2), following symbolic links; nothing when it fails or the file is not regular.
    static std::optional<Status> stat(const std::string& path);
    // The SHA-256 of the file's bytes in lower-case hexadecimal; nothing when they cannot be read
    // (a missing file, not a regular file, no permission).
    static std::optional<std::string> fileHash(const std::string& path);

    auto fields() const { return std::tie(at, size, modified, hash); }
    bool operator==(const SourceRecord& other) const { return Record::same(*this, other); }

    ordered_json toJson() const;
    static SourceRecord fromJson(const ordered_json& value);
};

}  // namespace nivlet
