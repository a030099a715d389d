#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"

namespace nivlet {

// A ZIP archive opened read-only, from a file or from bytes in memory (libzip). Nothing is
// ever written or extracted to disk: entries are streamed to a consumer in memory.
class ZipArchive {
public:
    // Why an archive could not be opened or an entry not read; the text is libzip's, for logs
    // only: callers turn it into their own sentence.
    class Failure : public Error {
    public:
        using Error::Error;
    };

    struct Entry {
        enum class Type { file, directory, symbolicLink };
        std::uint64_t index = 0;
        std::string path;               // exactly as stored
        Type type = Type::file;
        std::uint64_t size = 0;         // the uncompressed size the archive declares
    };

    static ZipArchive open(const std::filesystem::path& file);
    static ZipArchive open(std::string bytes);

    // Every entry, in archive order.
    std::vector<Entry> entries() const;

    // Streams the uncompressed bytes of the entry at `index` to `consumer`, at most `chunk`
    // bytes a call. An error the consumer throws ends the extraction and comes out of it.
    // The CRC-32 is not checked: a mismatch is only known after the last byte, and the
    // bytes are judged by their reader anyway.
    void extract(std::uint64_t index, std::size_t chunk, const std::function<void(std::string_view)>& consumer) const;

private:
    struct Handle;
    explicit ZipArchive(std::shared_ptr<Handle> handle) : handle_(std::move(handle)) {}
    std::shared_ptr<Handle> handle_;
};

}  // namespace nivlet
