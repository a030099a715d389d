/*
 * Checks how the images of an imported document are loaded, measured, stored on disk and removed
 * again. Documents are built in memory with image blocks that name a source; take copies what it
 * accepts into a folder named after the document id and records the file name in the block, which
 * path later turns back into a location. The helpers make the input: fixture bytes, Base64 text,
 * bare PNG headers and aged files. Tests that write work below their own TempFolder, and the last
 * ones reach the same storage through a LibraryStore whose clock the test supplies.
 */
#include "library/ImageAssets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "library/LibraryStore.h"
#include "platform/URL.h"
#include "support/CorpusFiles.h"
#include "support/TempFolder.h"

namespace nivlet::image_assets_test {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

const fs::path imageFixtures = fs::path(NIVLET_FIXTURES) / "images";

// Creates missing parent folders first, because ofstream does not. The stream is a temporary, so
// the file is flushed and closed before the function returns and can be read or aged at once.
void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string fixture(const std::string& name) { return test::readFile(imageFixtures / name); }

// Encodes three bytes at a time into four characters, padding the last group with "=". The single
// byte "M" (77) gives 19 and 16, hence "TQ==".
std::string base64(const std::string& bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to an unsigned byte matters: a char such as 0x89 may be negative, and its sign
        // bits would spill over the whole group.
        std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 2]);
        // The group holds 24 bits, so the top six need no mask; the lower ones do.
        out += alphabet[group >> 18];
        out += alphabet[(group >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[group & 63] : '=';
    }
    return out;
}

// The header of a PNG of `width` × `height` pixels, with a pHYs chunk of `perMetre` when given.
std::string pngHeader(std::uint32_t width, std::uint32_t height, std::optional<std::uint32_t> perMetre) {
    // Most significant byte first, as PNG stores its numbers: 2000 becomes 00 00 07 D0. Each cast
    // keeps the low eight bits of the shifted value.
    auto be32 = [](std::uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                           static_cast<char>(value)};
    };
    std::string png("\x89PNG\r\n\x1a\n", 8);
    // The length 13 is two four-byte sizes plus five more bytes. Those five are given an explicit
    // count because they contain NULs, which would end a plain literal early. The checksum is left
    // at zero and there is no pixel data, so this serves a reader of headers, not a decoder.
    png += be32(13) + "IHDR" + be32(width) + be32(height) + std::string("\x08\x02\0\0\0", 5) + be32(0);
    // Nine bytes: the density across, the density down and a unit byte of 1, which means per
    // metre.
    if (perMetre) png += be32(9) + "pHYs" + be32(*perMetre) + be32(*perMetre) + std::string(1, '\x01') + be32(0);
    return png + be32(0) + "IEND" + be32(0);
}

// The asset has a source but no file yet, which is the state in which take considers a block.
Block imageBlock(std::string id, std::string source) {
    return Block(std::move(id), Block::Kind::image("a picture"), {}, std::nullopt, std::nullopt,
                 ImageAsset(std::move(source)));
}

// A document imported from `folder`/doc.md (or from elsewhere, by `kind`) holding `blocks`.
Document documentFrom(const fs::path& folder, std::vector<Block> blocks, Source::Kind kind = Source::Kind::file) {
    // For a file import the origin is doc.md inside the folder. No test writes that file; its path
    // alone tells take where relative sources start and which folder they must stay in.
    Source source(kind, std::nullopt,
                  kind == Source::Kind::file ? "file://" + (folder / "doc.md").string() : "https://example.org/doc");
    // A new id on each call gives each document a separate image folder, so cases that share one
    // Assets root do not meet.
    return Document(UUID::random(), "Pictures", source, 0, std::move(blocks));
}

// Uses lstat, so a link would report its own mode and not that of its target. If the call fails
// the zeroed struct yields 0, which matches none of the modes expected here.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    // Drops the file type bits and leaves the permissions.
    return info.st_mode & 0777;
}

TEST(ImageAssets, StoresTheFirstSixtyImagesThenTheRest) {
    const TempFolder folder;
    const fs::path in = folder.path() / "in";
    std::vector<Block> blocks{Block("b1", Block::Kind::paragraph())};
    // The paragraph takes b1 and index 0, so picture i becomes block b(i+1) at index i. The images
    // run from b2 to b71.
    for (int i = 1; i <= 70; ++i) {
        writeBytes(in / "img" / ("p" + std::to_string(i) + ".png"), fixture("png-plain.png"));
        blocks.push_back(imageBlock("b" + std::to_string(i + 1), "img/p" + std::to_string(i) + ".png"));
    }
    Document document = documentFrom(in, blocks);
    const ImageAssets assets(folder.path() / "Assets");
    assets.take(document);

    const fs::path stored = assets.folder(document.id);
    EXPECT_EQ(stored, folder.path() / "Assets" / document.id.string());
    // Folder and files are open to their owner alone, whatever the mode of the source files.
    EXPECT_EQ(modeOf(stored), 0700u);
    for (int i = 2; i <= 71; ++i) {
        const auto& asset = *document.blocks[static_cast<std::size_t>(i - 1)].asset;
        const std::string name = "b" + std::to_string(i) + ".png";
        // Sixty images starting at b2 end at b61, so b62 to b71 wait for another call.
        if (i <= 61) {
            EXPECT_EQ(asset.file, name);
            EXPECT_EQ(asset.width, 20.0);
            EXPECT_EQ(asset.height, 20.0);
            EXPECT_EQ(test::readFile(stored / name), fixture("png-plain.png"));
            EXPECT_EQ(modeOf(stored / name), 0600u);
        } else {
            EXPECT_FALSE(asset.file) << name;
        }
    }
    // Counts the directory entries, so a leftover temporary file or an eleventh-hour extra image
    // would fail here even though the blocks look right.
    EXPECT_EQ(std::distance(fs::directory_iterator(stored), fs::directory_iterator()), 60);

    // Stored blocks are skipped and not counted: a second call stores the other ten.
    const Document before = document;
    assets.take(document);
    for (std::size_t i = 1; i < 61; ++i) EXPECT_EQ(document.blocks[i], before.blocks[i]);
    for (std::size_t i = 61; i < 71; ++i) EXPECT_TRUE(document.blocks[i].asset->file) << i;
}

TEST(ImageAssets, PointSizeHalvesAtHighResolution) {
    struct Case {
        std::string bytes;
        std::optional<ImageAssets::PointSize> size;
    };
    // Density decides whether pixels are halved: 2000 pixels at 5669 per metre become 1000 points,
    // while 2835 per metre or no density leaves 2000. A zero width or an unsupported format gives
    // no size at all.
    const std::vector<Case> cases{
        {pngHeader(2000, 1000, 5669), ImageAssets::PointSize{1000, 500}},  // 144 dpi, 143.99 per inch
        {pngHeader(2000, 1000, 2835), ImageAssets::PointSize{2000, 1000}},  // 72 dpi
        {pngHeader(2000, 1000, std::nullopt), ImageAssets::PointSize{2000, 1000}},
        {pngHeader(0, 1000, std::nullopt), std::nullopt},
        {fixture("tiff-144dpi.tif"), ImageAssets::PointSize{12, 12}},
        {fixture("jpeg-jfif-300dpi.jpg"), ImageAssets::PointSize{12, 12}},
        {fixture("jpeg-jfif-dpcm.jpg"), ImageAssets::PointSize{24, 24}},  // 56 per cm is 142.24 per inch
        {fixture("heic-photo.heic"), ImageAssets::PointSize{32, 16}},
        {"<svg/>", std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto size = ImageAssets::pointSize(toBytes(cases[i].bytes));
        // An assertion that stops the test, because the lines below dereference both optionals.
        ASSERT_EQ(size.has_value(), cases[i].size.has_value()) << i;
        if (!size) continue;
        EXPECT_EQ(size->width, cases[i].size->width) << i;
        EXPECT_EQ(size->height, cases[i].size->height) << i;
    }
}

TEST(ImageAssets, DataURLs) {
    const std::string png = fixture("png-plain.png");
    // A readable image padded to an exact size: the reader looks at its header only.
    auto padded = [&](std::size_t size) { return base64(png + std::string(size - png.size(), '\0')); };
    struct Case {
        std::string source;
        std::optional<std::string> extension;
    };
    // The two long cases fix the limit as inclusive and as counting decoded bytes: the Base64 text
    // of maxBytes is about a third longer than maxBytes and is still accepted, while one decoded
    // byte more is refused.
    const std::vector<Case> cases{
        {"data:image/PNG;base64," + base64(png), "png"},
        {"data:;charset=x;image/png;base64," + base64(png), std::nullopt},  // the first part is the media type
        {"data:image/png;base64,\n" + base64(png).insert(20, "\r\n  "), "png"},  // white space ignored
        {"data:image/png," + base64(png), std::nullopt},                          // not Base64
        {"data:image/svg+xml;base64," + base64("<svg xmlns='http://www.w3.org/2000/svg'/>"), std::nullopt},
        {"data:text/plain;base64," + base64(png), std::nullopt},
        {"data:image/png;base64,iVBORw0KGgo", std::nullopt},  // not whole groups of four
        {"data:image/png;base64" + base64(png), std::nullopt},  // no comma
        {"data:image/png;base64," + padded(ImageAssets::maxBytes), "png"},
        {"data:image/png;base64," + padded(ImageAssets::maxBytes + 1), std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // With neither a base nor a folder given, a data URL still loads, as it needs nothing from
        // disk.
        const auto loaded = ImageAssets::load(cases[i].source, std::nullopt, std::nullopt);
        ASSERT_EQ(loaded.has_value(), cases[i].extension.has_value()) << i;
        if (loaded) {
            EXPECT_EQ(loaded->extension, *cases[i].extension) << i;
        }
    }
    // The stored file holds the decoded bytes; a pasted document may carry data URLs too.
    const TempFolder folder;
    Document pasted = documentFrom(folder.path(), {imageBlock("b1", cases[0].source)}, Source::Kind::paste);
    const ImageAssets assets(folder.path() / "Assets");
    assets.take(pasted);
    EXPECT_EQ(pasted.blocks[0].asset->file, "b1.png");
    EXPECT_EQ(test::readFile(assets.folder(pasted.id) / "b1.png"), png);
}

// Which local files a document imported from /…/a/b/doc.md may take.
TEST(ImageAssets, LocalFilesOnlyFromInsideTheImportedFilesFolder) {
    const TempFolder folder;
    // The import folder lies two levels down, leaving room for files that must stay out of reach:
    // a sibling, a sibling whose name starts the same, and a file at the top.
    const fs::path top = folder.path(), within = top / "a" / "b";
    const std::string png = fixture("png-plain.png");
    writeBytes(within / "x.png", png);
    writeBytes(within / "my pic.png", png);
    writeBytes(within / "sub" / "photo.JPG", fixture("jpeg-jfif-300dpi.jpg"));
    writeBytes(within / "image.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'/>");
    writeBytes(within / "empty.png", "");
    writeBytes(within / "text.png", "not an image");
    writeBytes(top / "a" / "bc" / "x.png", png);
    writeBytes(top / "a" / "c" / "x.png", png);
    writeBytes(top / "secret.png", png);
    fs::create_directories(within / "folder.png");
    // These links sit inside the folder but lead out of it, so checking the written path would not
    // be enough; the resolved target has to be inside as well.
    fs::create_symlink(top / "secret.png", within / "out.png");
    fs::create_symlink(top / "a" / "c", within / "linked");
    fs::create_symlink(within / "x.png", within / "alias.png");  // a link that stays inside
    // Opening a pipe to read normally blocks until someone writes to it. If take did that, the
    // test would hang instead of failing.
    ASSERT_EQ(::mkfifo((within / "pipe.png").c_str(), 0600), 0);

    struct Case {
        std::string source;
        std::optional<std::string> file;  // the stored name, for block b1
    };
    const std::string w = within.string();
    // Accepted sources may be relative, absolute, a file URL, percent-encoded, or pass through
    // ".." as long as they end up inside. The stored name comes from the block id, and the
    // extension is put in lower case, so photo.JPG becomes b1.jpg.
    const std::vector<Case> cases{
        {"x.png", "b1.png"},
        {w + "/x.png", "b1.png"},
        {"file://" + w + "/x.png", "b1.png"},
        {"my%20pic.png", "b1.png"},
        {"sub/photo.JPG", "b1.jpg"},
        {"./sub/../x.png", "b1.png"},
        {"alias.png", "b1.png"},
        {top.string() + "/a/bc/x.png", std::nullopt},  // a sibling sharing the folder's name as a prefix
        {w + "/../c/x.png", std::nullopt},
        {"../../secret.png", std::nullopt},
        {"out.png", std::nullopt},       // a link leading out
        {"linked/x.png", std::nullopt},  // a folder link leading out
        {"image.svg", std::nullopt},
        {"empty.png", std::nullopt},
        {"text.png", std::nullopt},
        {"folder.png", std::nullopt},
        {"pipe.png", std::nullopt},  // refused without waiting for a writer
        {"missing.png", std::nullopt},
        {"x.png%00.png", std::nullopt},  // a NUL would cut the name short
        {"https://example.org/x.png", std::nullopt},
    };
    const ImageAssets assets(top / "Assets");
    for (const auto& c : cases) {
        Document document = documentFrom(within, {imageBlock("b1", c.source)});
        // With one argument, take works out the base and the permitted folder from the document's
        // own origin.
        assets.take(document);
        EXPECT_EQ(document.blocks[0].asset->file, c.file) << c.source;
        // The source stays as written whether or not a file was stored.
        EXPECT_EQ(document.blocks[0].asset->source, c.source);
    }

    // Only a document imported from a local file takes local files, and only within a folder.
    for (const auto kind : {Source::Kind::web, Source::Kind::paste, Source::Kind::research, Source::Kind::selection}) {
        Document document = documentFrom(within, {imageBlock("b1", w + "/x.png")}, kind);
        // The base and the folder are passed outright and the path is valid, so a refusal here can
        // come only from the kind of source.
        assets.take(document, within, within);
        EXPECT_FALSE(document.blocks[0].asset->file) << rawValue(kind);
    }
    Document unlimited = documentFrom(within, {imageBlock("b1", w + "/x.png")});
    // The second argument is the base for relative paths, the third the folder files must lie in.
    // Without the third even an absolute path to a good image is refused.
    assets.take(unlimited, within, std::nullopt);
    EXPECT_FALSE(unlimited.blocks[0].asset->file);
    Document relative = documentFrom(within, {imageBlock("b1", "x.png")});
    assets.take(relative, std::nullopt, within);
    EXPECT_FALSE(relative.blocks[0].asset->file);  // a relative path needs a base
}

TEST(ImageAssets, OnlyBlockIdsNameStoredFiles) {
    const TempFolder folder;
    const std::string source = "data:image/png;base64," + base64(fixture("png-plain.png"));
    const ImageAssets assets(folder.path() / "Assets");
    // The same readable image is used throughout, so the outcome depends on the block alone. The
    // id becomes the file name, and ids with path separators are refused, as is b0.
    Document document = documentFrom(folder.path(), {imageBlock("../../escaped", source), imageBlock("b0", source),
                                                     imageBlock("b2/x", source), imageBlock("b7", source)});
    document.blocks.push_back(Block("b8", Block::Kind::paragraph(), {}, std::nullopt, std::nullopt, ImageAsset(source)));
    document.blocks.push_back(imageBlock("b9", source));
    // A block that already names a file is left alone, even though no such file exists on disk
    // here.
    document.blocks.back().asset->file = "kept.png";
    assets.take(document);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(document.blocks[i].asset->file) << document.blocks[i].id;
    EXPECT_EQ(document.blocks[3].asset->file, "b7.png");
    EXPECT_FALSE(document.blocks[4].asset->file);  // not an image block
    EXPECT_EQ(document.blocks[5].asset->file, "kept.png");
    std::vector<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(folder.path())) written.push_back(entry.path().filename());
    // Each folder holds a single entry and a parent is listed before its contents, so the order is
    // fixed. Anything written elsewhere below the temporary folder would add to the list.
    EXPECT_EQ(written, (std::vector<std::string>{"Assets", document.id.string(), "b7.png"}));
}

TEST(ImageAssets, StoredFileURLsStayInTheDocumentsFolder) {
    // This folder need not exist, as the paths are only composed and compared.
    const ImageAssets assets("/lib/Assets");
    const UUID id = UUID::random();
    // Each name would lead out of the folder, into a subfolder or to a hidden file. Joining an
    // absolute path is the sharpest case: the filesystem library's / operator then drops
    // everything on the left.
    for (const char* file : {"../x.png", "a/b.png", ".hidden", "/etc/passwd"}) {
        Block block = imageBlock("b1", "x.png");
        block.asset->file = file;
        EXPECT_FALSE(assets.path(block, id)) << file;
    }
    Block block = imageBlock("b4", "x.png");
    // An image block without a stored file has no path, and neither has a block without an asset.
    EXPECT_FALSE(assets.path(block, id));
    block.asset->file = "b4.png";
    EXPECT_EQ(assets.path(block, id), fs::path("/lib/Assets") / id.string() / "b4.png");
    EXPECT_FALSE(assets.path(Block("b5", Block::Kind::paragraph()), id));
}

// Moves both the access and the modification time back, in whole seconds. It returns void because
// a fatal gtest assertion needs that, and such a failure ends this helper but not the calling
// test.
void age(const fs::path& path, double seconds) {
    const timeval now = [] {
        timeval t{};
        ::gettimeofday(&t, nullptr);
        return t;
    }();
    const timeval times[2] = {{now.tv_sec - static_cast<time_t>(seconds), 0}, {now.tv_sec - static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::lutimes(path.c_str(), times), 0);
}

TEST(ImageAssets, SweepRemovesOnlyOldFoldersOfOtherDocuments) {
    const TempFolder folder;
    const ImageAssets assets(folder.path() / "Assets");
    const UUID kept = UUID::random(), unused = UUID::random(), fresh = UUID::random(), lower = UUID::random();
    std::string lowerName = lower.string();
    std::transform(lowerName.begin(), lowerName.end(), lowerName.begin(), ::tolower);
    for (const auto& name : {kept.string(), unused.string(), fresh.string(), lowerName, std::string("Thumbs")})
        writeBytes(assets.root / name / "b1.png", "x");
    writeBytes(assets.root / "notes.txt", "x");
    // Ageing comes after all the writing, because creating b1.png inside a folder would set its
    // modification time to now again. The fresh folder is left out on purpose.
    for (const auto& name : {kept.string(), unused.string(), lowerName, std::string("Thumbs"), std::string("notes.txt")})
        age(assets.root / name, 2 * ImageAssets::sweepAge);

    // To be removed, an entry must be old, be named by a UUID in either letter case, and not be in
    // the given set. Thumbs and notes.txt are old but their names are no UUIDs, so they stay.
    assets.sweep({kept}, systemNow());
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(assets.root)) left.insert(entry.path().filename());
    // The folder not a day old may belong to a document on its way into the library.
    EXPECT_EQ(left, (std::set<std::string>{kept.string(), fresh.string(), "Thumbs", "notes.txt"}));

    assets.remove(kept);
    EXPECT_FALSE(fs::exists(assets.folder(kept)));
    assets.remove(kept);  // a missing folder is no error
    assets.removeAll();
    EXPECT_FALSE(fs::exists(assets.root));
    assets.sweep({}, systemNow());  // nor a missing root
}

TEST(ImageAssets, TheStoreRemovesADeletedDocumentsImagesAndSweepsUnusedOnes) {
    const TempFolder folder;
    // The store's clock reads this variable by reference, so assigning to it later moves the
    // store's time.
    Date now = 1000;
    LibraryStore store(folder.path() / "library.sqlite", [&] { return now; });
    const std::string source = "data:image/png;base64," + base64(fixture("png-plain.png"));
    Document saved = documentFrom(folder.path(), {imageBlock("b1", source)}, Source::Kind::paste);
    // The copies are made before any image is taken. Afterwards their blocks would already name a
    // file, and take would skip them and leave their folders missing.
    Document deleted = saved, unsaved = saved;
    deleted.id = UUID::random();
    unsaved.id = UUID::random();
    // Images are taken before the documents are saved, and unsaved never is. Its folder therefore
    // looks like that of an import still in progress.
    for (Document* document : {&saved, &deleted, &unsaved}) store.assets().take(*document);
    store.save(LibraryEntry(saved, 0, std::nullopt, std::nullopt));
    store.save(LibraryEntry(deleted, 0, std::nullopt, std::nullopt));
    EXPECT_EQ(store.assets().root, folder.path() / "Assets");

    store.deleteDocument(deleted.id);
    EXPECT_FALSE(fs::exists(store.assets().folder(deleted.id)));

    // Sweeping by the store's clock: the unsaved document's images stay for a day.
    now = dateFromUnix(static_cast<double>(::time(nullptr)));
    store.sweepAssets();
    EXPECT_TRUE(fs::exists(store.assets().folder(unsaved.id)));
    // One minute past the age limit. The saved document's folder is just as old by now and stays
    // because the library lists its id.
    now += ImageAssets::sweepAge + 60;
    store.sweepAssets();
    EXPECT_FALSE(fs::exists(store.assets().folder(unsaved.id)));
    EXPECT_TRUE(fs::exists(store.assets().folder(saved.id)));
}

TEST(ImageAssets, ALibraryThatCannotBeReadKeepsEveryImage) {
    const TempFolder folder;
    const fs::path path = folder.path() / "library.sqlite";
    // Bytes that are no SQLite database. Opening the store and sweeping must both get past this
    // without throwing.
    writeBytes(path, std::string(4096, 'x'));
    // The clock runs ten age limits ahead, so the new folder counts as old and its age cannot be
    // what saves it.
    LibraryStore store(path, [] { return dateFromUnix(static_cast<double>(::time(nullptr))) + 10 * ImageAssets::sweepAge; });
    const UUID id = UUID::random();
    writeBytes(store.assets().folder(id) / "b1.png", "x");
    store.sweepAssets();
    // A failed read must not be taken for an empty library, since an empty list of documents would
    // make each image folder look unused.
    EXPECT_TRUE(fs::exists(store.assets().folder(id)));
    // A delete the database refused leaves the images too.
    EXPECT_ANY_THROW(store.deleteDocument(id));
    EXPECT_TRUE(fs::exists(store.assets().folder(id)));
}

}  // namespace
}  // namespace nivlet::image_assets_test
