#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "model/Block.h"
#include "model/Document.h"
#include "platform/Bytes.h"
#include "platform/Date.h"
#include "platform/UUID.h"

namespace nivlet {

// The library's copies of documents' images: one folder per document under `root`, named by
// the document's id in upper case, holding one file per image block, named by the block's id
// and the image's lower-case extension ("b4.png"). Folders are private to the user (0700),
// files too (0600). Web addresses are never fetched. No operation throws: an image that
// cannot be taken is left as it was, and removals ignore what they cannot remove.
struct ImageAssets {
    std::filesystem::path root;

    // The largest image taken, in bytes (a file's size or a data URL's decoded bytes).
    static constexpr std::int64_t maxBytes = 8'000'000;
    // The most images stored by one call of `take`.
    static constexpr std::size_t maxImages = 60;
    // A sweep leaves a folder younger than this many seconds: its document may be on its way
    // into the library (images are taken before the document is saved).
    static constexpr double sweepAge = 24 * 60 * 60;

    explicit ImageAssets(std::filesystem::path root) : root(std::move(root)) {}
    // The support folder + "Assets".
    static ImageAssets standard();

    // The accepted extensions, lower case.
    static bool isAcceptedExtension(std::string_view extension);

    // The document's folder (nothing is created).
    std::filesystem::path folder(const UUID& document) const;
    // The stored image of `block`; absent when it has no stored file or the file name could
    // lead out of the document's folder ("/" in it, or a leading "."). Existence is not tested.
    std::optional<std::filesystem::path> path(const Block& block, const UUID& document) const;

    // Copies into the library the first `maxImages` images of `document` not stored before
    // whose source can be loaded (a data: URL, or a local file) and read as an image, and
    // records in each block's asset the file's name and the image's size in points.
    //
    // Local files are taken only for a document imported from a local file
    // (`Source::Kind::file`), only when `within` is given, and only from inside `within`: the
    // file is opened beneath that folder without following any symbolic link, and must be a
    // regular file. Relative paths are resolved against `base`. Documents from the web, pasted
    // text, agents or models keep their local paths untaken.
    void take(Document& document, const std::optional<std::filesystem::path>& base,
              const std::optional<std::filesystem::path>& within) const;
    // `take` with the folder of the document's own source file as both base and limit, so a
    // document imported from a local file takes the images beside it and no other local file.
    void take(Document& document) const;

    // Removes the document's folder with everything in it.
    void remove(const UUID& document) const;
    // Removes the whole root folder.
    void removeAll() const;
    // Removes every entry of the root folder named by a UUID not in `keeping` and last changed
    // `sweepAge` or more before `now`; other entries are never touched.
    void sweep(const std::unordered_set<UUID>& keeping, Date now) const;

    // The folder of the local file a document was imported from; absent for any other document.
    static std::optional<std::filesystem::path> sourceFolder(const Document& document);

    // The bytes and lower-case extension of an image source; absent when it cannot be taken.
    struct Loaded {
        Bytes bytes;
        std::string extension;
    };
    static std::optional<Loaded> load(std::string_view source, const std::optional<std::filesystem::path>& base,
                                      const std::optional<std::filesystem::path>& within);

    // The image's size in points: its pixel size, halved when it states a resolution of 143
    // dots per inch or more (a 144-dpi image stores 5669 dots per metre, 143.99 per inch).
    struct PointSize {
        double width, height;
    };
    static std::optional<PointSize> pointSize(const Bytes& bytes);
};

}  // namespace nivlet
