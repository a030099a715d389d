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

Source fileSource(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return Source(Source::Kind::file, std::nullopt, fileURL(error ? path : absolute));
}

// The regular file at `path`, opened without blocking (a pipe or a device named like a text file
// is refused instead of waited on), with its status; not open when there is none, or where
// links are refused and one is met on the way.
FileDescriptor openFile(const std::filesystem::path& path, struct stat& status, Links links) {
    return FileDescriptor(links == Links::followed ? BeneathFolder::openRegularFile(path.string(), status)
                                                   : BeneathFolder::openRegularFileWithoutLinks(path.string(), status));
}

// The bytes of the open file, at most `limit` + 1 of them (one more tells that the file grew
// past the limit); nothing on a read error.
std::optional<std::string> readBytes(int fd, std::uint64_t size, std::uint64_t limit) {
    const std::uint64_t most = limit + 1;
    std::string bytes(static_cast<std::size_t>(std::min(size, most)), '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled >= most) break;
            bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(most, filled + 65536)));
        }
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

// A Markdown or plain-text file of at most `most` bytes; nothing for a larger one (up to
// `textSizeLimit`, which the reader process reads instead). The source record is made from the
// very bytes that are imported, so it can never describe a different version of the file than
// the text.
std::optional<Document> textDocument(const std::filesystem::path& path, Date now, Links links, std::uint64_t most) {
    const std::string name = path.filename().string();
    struct stat status {};
    const FileDescriptor fd = openFile(path, status, links);
    if (!fd.open()) throw ImportError::unreadable(name);
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > textSizeLimit) throw ImportError::tooLarge();
    if (size > most) return std::nullopt;
    const auto bytes = readBytes(fd.get(), size, most);
    if (!bytes) throw ImportError::unreadable(name);
    if (bytes->size() > most) {
        if (most >= textSizeLimit) throw ImportError::tooLarge();
        return std::nullopt;  // it grew since it was measured
    }
    if (looksBinary(*bytes)) throw ImportError::unreadable(name);
    const auto text = decodeText(*bytes);
    if (!text) throw ImportError::unreadable(name);

    std::vector<Block> blocks = PlainTextImporter::blocks(*text);
    Source source = fileSource(path);
    const double modified =
        static_cast<double>(status.st_mtim.tv_sec) + static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
    source.record =
        SourceRecord(now, static_cast<std::int64_t>(bytes->size()), modified, hexPairs(SHA256::of(*bytes)));
    std::string title = fileTitle(path);
    for (const Block& block : blocks) {
        if (block.kind.is<Block::Kind::Separator>()) continue;
        if (block.isHeading()) title = block.text();
        break;
    }
    return makeDocument(std::move(blocks), std::move(source), title);
}

}  // namespace

bool isTextExtension(std::string_view extension) {
    return extension.empty() || extension == "md" || extension == "markdown" || extension == "mdown" ||
           extension == "txt" || extension == "text";
}

Document document(const std::filesystem::path& path, bool recognizeText, std::stop_token stop, Links links) {
    const Date now = systemNow();
    const std::string kind = extension(path);
    if (isTextExtension(kind)) {
        if (auto here = textDocument(path, now, links, textReadHere)) return std::move(*here);
        // The reader process makes the source record from the bytes it read.
        return ReaderProcess::read(path, false, stop, links);
    }
    if (!ReaderProcess::reads(kind)) throw ImportError::unsupported(kind);
    // The record is taken before the reader opens the file, so it describes the file as it
    // was when the import began; failing to take it never fails the import.
    std::optional<SourceRecord> record;
    struct stat status {};
    if (const FileDescriptor fd = openFile(path, status, links); fd.open()) record = SourceRecord::ofOpenFile(fd.get(), now);
    Document read = ReaderProcess::read(path, recognizeText, stop, links);
    if (read.source.kind == Source::Kind::file) read.source.record = std::move(record);
    return read;
}

Document textFileHere(const std::filesystem::path& path, Links links) {
    return std::move(*textDocument(path, systemNow(), links, textSizeLimit));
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
