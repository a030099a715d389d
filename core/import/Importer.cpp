#include "import/Importer.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "import/ReaderProcess.h"
#include "import/TextDecoding.h"
#include "model/PlainTextImporter.h"
#include "model/SourceRecord.h"
#include "platform/BeneathFolder.h"
#include "platform/Date.h"
#include "platform/FileDescriptor.h"
#include "platform/SHA256.h"
#include "platform/UUID.h"

namespace nivlet::Importer {

namespace {

bool isTextExtension(std::string_view extension) {
    return extension.empty() || extension == "md" || extension == "markdown" || extension == "mdown" ||
           extension == "txt" || extension == "text";
}

Source fileSource(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return Source(Source::Kind::file, std::nullopt, fileURL(error ? path : absolute));
}

struct FileBytes {
    std::string bytes;
    double modified = 0;  // seconds since 1970, as the file system keeps it
};

// The bytes of a regular file, at most `limit` + 1 of them (one more tells that the file grew
// past the limit); nothing when it cannot be read. Opened without blocking, so a pipe or a
// device named like a text file is refused instead of waited on.
std::optional<FileBytes> readBytes(const std::filesystem::path& path, std::uint64_t limit) {
    struct stat status {};
    const FileDescriptor fd(BeneathFolder::openRegularFile(path.string(), status));
    if (!fd.open()) return std::nullopt;
    FileBytes file;
    file.modified = static_cast<double>(status.st_mtim.tv_sec) + static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
    const std::uint64_t most = limit + 1;
    file.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(status.st_size), most)));
    std::size_t filled = 0;
    for (;;) {
        if (filled == file.bytes.size()) {
            if (filled >= most) break;
            file.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(most, filled + 65536)));
        }
        const ssize_t n = ::read(fd.get(), file.bytes.data() + filled, file.bytes.size() - filled);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        filled += static_cast<std::size_t>(n);
    }
    file.bytes.resize(filled);
    return file;
}

// A Markdown or plain-text file. The source record is made from the very bytes that are
// imported, so it can never describe a different version of the file than the text.
Document textDocument(const std::filesystem::path& path, Date now) {
    const std::string name = path.filename().string();
    checkSize(path, textSizeLimit);
    const auto file = readBytes(path, textSizeLimit);
    if (!file) throw ImportError::unreadable(name);
    if (file->bytes.size() > textSizeLimit) throw ImportError::tooLarge();
    if (looksBinary(file->bytes)) throw ImportError::unreadable(name);
    const auto text = decodeText(file->bytes);
    if (!text) throw ImportError::unreadable(name);

    std::vector<Block> blocks = PlainTextImporter::blocks(*text);
    Source source = fileSource(path);
    source.record = SourceRecord(now, static_cast<std::int64_t>(file->bytes.size()), file->modified,
                                 hexPairs(SHA256::of(file->bytes)));
    std::string title = fileTitle(path);
    for (const Block& block : blocks) {
        if (block.kind.is<Block::Kind::Separator>()) continue;
        if (block.isHeading()) title = block.text();
        break;
    }
    return makeDocument(std::move(blocks), std::move(source), title);
}

}  // namespace

Document document(const std::filesystem::path& path, bool recognizeText, std::stop_token stop) {
    const Date now = systemNow();
    const std::string kind = extension(path);
    if (isTextExtension(kind)) return textDocument(path, now);
    if (!ReaderProcess::reads(kind)) throw ImportError::unsupported(kind);
    // The record is taken before the reader opens the file, so it describes the file as it
    // was when the import began; failing to take it never fails the import.
    std::optional<SourceRecord> record = SourceRecord::file(path.string(), now);
    Document read = ReaderProcess::read(path, recognizeText, stop);
    if (read.source.kind == Source::Kind::file) read.source.record = std::move(record);
    return read;
}

Document loadDocument(const std::filesystem::path& path, std::stop_token stop) {
    return onLargeStack([&] { return document(path, true, stop); });
}

void checkSize(const std::filesystem::path& path, std::uint64_t limit) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return;
    if (static_cast<std::uint64_t>(status.st_size) > limit) throw ImportError::tooLarge();
}

}  // namespace nivlet::Importer
