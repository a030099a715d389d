// Loading an image block's source: the bytes of a data: URL, or of a local file opened
// beneath the folder it must lie in. Web addresses are never fetched.

#include <algorithm>
#include <cctype>

#include "library/ImageAssets.h"
#include "platform/Base64.h"
#include "platform/BeneathFolder.h"
#include "platform/URL.h"
#include "system/CanonicalPath.h"

namespace nivlet {

namespace {

namespace fs = std::filesystem;


std::string lowerCased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// data:image/png;base64,…
std::optional<ImageAssets::Loaded> loadDataURL(std::string_view source) {
    const auto comma = source.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const std::string_view header = source.substr(0, comma), payload = source.substr(comma + 1);
    if (!header.ends_with(";base64")) return std::nullopt;
    std::string_view mediaType;
    for (std::string_view rest = header.substr(5); mediaType.empty() && !rest.empty();) {
        const auto semicolon = rest.find(';');
        mediaType = rest.substr(0, semicolon);
        rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
    }
    if (!mediaType.starts_with("image/")) return std::nullopt;
    const std::string extension = lowerCased(mediaType.substr(6));
    if (!ImageAssets::isAcceptedExtension(extension)) return std::nullopt;
    // Counted before decoding, so an over-long URL costs no memory.
    if (Base64::decodedSizeBound(payload) > static_cast<std::size_t>(ImageAssets::maxBytes)) return std::nullopt;
    auto bytes = Base64::decode(payload);
    if (!bytes || bytes->size() > static_cast<std::size_t>(ImageAssets::maxBytes)) return std::nullopt;
    return ImageAssets::Loaded{std::move(*bytes), extension};
}

std::optional<ImageAssets::Loaded> loadFile(std::string_view source, const std::optional<fs::path>& base,
                                            const fs::path& within) {
    std::string path;
    if (source.starts_with("file://")) {
        if (URL::isValid(source)) path = URL::path(source);
    } else {
        path = URL::removingPercentEncoding(source).value_or(std::string(source));
    }
    // A NUL would end the name the system opens before the one checked here.
    if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
    if (path[0] != '/' && path[0] != '~') {
        if (!base) return std::nullopt;
        path = base->string() + "/" + path;
    }
    const std::string file = canonicalPath(path);
    std::string folder = canonicalPath(within.string());
    if (!folder.ends_with('/')) folder += '/';
    if (!file.starts_with(folder) || file.size() == folder.size()) return std::nullopt;
    std::string extension = fs::path(file).extension().string();
    extension = lowerCased(extension.empty() ? extension : extension.substr(1));
    if (!ImageAssets::isAcceptedExtension(extension)) return std::nullopt;

    // Opened beneath the folder, so a link swapped in after the path check is refused too.
    auto bytes = BeneathFolder::read(folder, file.substr(folder.size()), ImageAssets::maxBytes);
    if (!bytes || bytes->empty()) return std::nullopt;
    return ImageAssets::Loaded{std::move(*bytes), std::move(extension)};
}

}  // namespace

std::optional<ImageAssets::Loaded> ImageAssets::load(std::string_view source, const std::optional<fs::path>& base,
                                                     const std::optional<fs::path>& within) {
    if (source.starts_with("data:")) return loadDataURL(source);
    if (source.find("://") != std::string_view::npos && !source.starts_with("file://")) return std::nullopt;
    // A local file is taken only from inside a folder the caller names.
    if (!within) return std::nullopt;
    return loadFile(source, base, *within);
}

}  // namespace nivlet
