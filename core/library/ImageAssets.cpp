#include "library/ImageAssets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <system_error>
#include <vector>

#include "library/LibraryFiles.h"
#include "platform/FileDescriptor.h"
#include "platform/ImageHeader.h"
#include "platform/URL.h"
#include "system/AppSupport.h"

namespace nivlet {

namespace {

namespace fs = std::filesystem;

// Block ids are "b" and a positive number. Only such an id names a stored file, so no id
// read from a document can name a path out of the document's folder.
bool isBlockID(std::string_view id) {
    if (id.size() < 2 || id.size() > 20 || id[0] != 'b' || id[1] == '0') return false;
    return std::all_of(id.begin() + 1, id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Writes `bytes` as `name` in `folder` (made private when missing): into a new file created
// exclusively, without following a link, under a hidden name, then renamed over `name`.
bool writePrivately(const fs::path& folder, const std::string& name, const Bytes& bytes) {
    try {
        LibraryFiles::createPrivateFolders(folder);
    } catch (const fs::filesystem_error&) {
        return false;
    }
    const FileDescriptor directory(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (directory.get() < 0) return false;
    const std::string hidden = "." + name + "-" + UUID::random().string();
    FileDescriptor file(
        ::openat(directory.get(), hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(file.get(), bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
    }
    bool written = done == bytes.size() && ::fsync(file.get()) == 0;
    written = file.close() && written;
    written = written && ::renameat(directory.get(), hidden.c_str(), directory.get(), name.c_str()) == 0;
    if (!written) ::unlinkat(directory.get(), hidden.c_str(), 0);
    return written;
}

}  // namespace

ImageAssets ImageAssets::standard() { return ImageAssets(AppSupport::directory() / "Assets"); }

bool ImageAssets::isAcceptedExtension(std::string_view extension) {
    static constexpr std::array<std::string_view, 9> extensions{"png",  "jpg", "jpeg", "gif", "webp",
                                                                "heic", "tiff", "tif", "bmp"};
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

fs::path ImageAssets::folder(const UUID& document) const { return root / document.string(); }

std::optional<fs::path> ImageAssets::path(const Block& block, const UUID& document) const {
    if (!block.asset || !block.asset->file) return std::nullopt;
    const std::string& file = *block.asset->file;
    if (file.find('/') != std::string::npos || file.starts_with('.')) return std::nullopt;
    return folder(document) / file;
}

std::optional<ImageAssets::PointSize> ImageAssets::pointSize(const Bytes& bytes) {
    const auto header = ImageHeader::read(bytes);
    if (!header || header->width < 1 || header->height < 1) return std::nullopt;
    const double scale = header->dpiWidth && *header->dpiWidth >= 143 ? 2 : 1;
    return PointSize{header->width / scale, header->height / scale};
}

std::optional<fs::path> ImageAssets::sourceFolder(const Document& document) {
    const Source& source = document.source;
    if (source.kind != Source::Kind::file || !source.url || URL::scheme(*source.url) != "file") return std::nullopt;
    const fs::path file = URL::path(*source.url);
    if (!file.is_absolute() || !file.has_parent_path()) return std::nullopt;
    return file.parent_path();
}

void ImageAssets::take(Document& document, const std::optional<fs::path>& base,
                       const std::optional<fs::path>& within) const {
    // Only a document read from a local file may name local files; any other document's
    // text came from the web, a paste, an agent or a model.
    const auto limit = document.source.kind == Source::Kind::file ? within : std::nullopt;
    std::size_t stored = 0;
    for (Block& block : document.blocks) {
        if (stored >= maxImages) break;
        if (!block.kind.is<Block::Kind::Image>() || !block.asset || block.asset->file || !isBlockID(block.id))
            continue;
        const auto loaded = load(block.asset->source, base, limit);
        if (!loaded) continue;
        const auto size = pointSize(loaded->bytes);
        if (!size) continue;
        const std::string name = block.id + "." + loaded->extension;
        if (!writePrivately(folder(document.id), name, loaded->bytes)) continue;
        block.asset = ImageAsset(block.asset->source, name, size->width, size->height);
        ++stored;
    }
}

void ImageAssets::take(Document& document) const {
    const auto folder = sourceFolder(document);
    take(document, folder, folder);
}

void ImageAssets::remove(const UUID& document) const {
    std::error_code ignored;
    fs::remove_all(folder(document), ignored);
}

void ImageAssets::removeAll() const {
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

void ImageAssets::sweep(const std::unordered_set<UUID>& keeping, Date now) const {
    std::error_code error;
    std::vector<fs::path> unused;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const auto id = UUID::parse(it->path().filename().string());
        if (!id || keeping.contains(*id)) continue;
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0) continue;
        const Date changed = dateFromUnix(static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9);
        if (now - changed >= sweepAge) unused.push_back(it->path());
    }
    for (const auto& path : unused) fs::remove_all(path, error);
}

}  // namespace nivlet
