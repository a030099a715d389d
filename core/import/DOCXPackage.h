#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/XML.h"
#include "platform/ZipArchive.h"

// The package level of a Word document: a ZIP archive of XML parts, found through their
// relationships. Parts are read whole into memory, never extracted to disk, and each is
// capped before and while it is inflated, so a small archive that claims or expands to a
// huge part costs at most the cap.
namespace nivlet::DOCXImporter {

// Uncompressed bytes of one part; a part of exactly this size is read.
inline constexpr std::uint64_t partSizeLimit = 10'485'760;
// Bytes handed over at a time while a part is inflated.
inline constexpr std::size_t chunkSize = 16'384;

// An opened package with its file entries indexed by path, exactly and lower-cased (Word
// finds "Word/Document.xml" where the relationships say "word/document.xml"). When two
// entries share a key the later one in the archive wins.
class ZipContainer {
public:
    // ImportError::unreadable with `name` when the file is not a ZIP archive.
    static ZipContainer open(const std::filesystem::path& file, const std::string& name);
    // ImportError::unreadable with `name` when the bytes are not a ZIP archive.
    static ZipContainer open(std::string bytes, const std::string& name);

    explicit ZipContainer(ZipArchive archive);

    // The bytes of the part at `path`, or nothing when there is no such part.
    // ImportError::tooLarge past `partSizeLimit` (declared or inflated), ImportError::unreadable
    // with the part's path when it cannot be inflated.
    std::optional<std::string> data(const std::string& path) const;
    // The part parsed as XML, or nothing when it is absent or its bytes are not text. The
    // errors of `data`, and XML::ParseError for a part that is not well-formed.
    std::optional<XML::Tree> xml(const std::string& path) const;

private:
    ZipArchive archive_;
    std::unordered_map<std::string, ZipArchive::Entry> entries_;
    std::unordered_map<std::string, ZipArchive::Entry> folded_;
};

// The path of the main document part that the package relationships name ("_rels/.rels",
// the officeDocument relationship), without a leading "/"; nothing when there is none or the
// relationships cannot be read at all.
std::optional<std::string> mainPart(const ZipContainer& container);

// The folder of a part's path ("word/" for "word/document.xml", empty at the top) and its
// file name ("document.xml" when the path has none).
std::string folderOf(const std::string& part);
std::string fileNameOf(const std::string& part);

// Relationship id to target, as written, of a relationships part; empty for nothing.
std::unordered_map<std::string, std::string> relationships(const std::optional<XML::Tree>& part);

}  // namespace nivlet::DOCXImporter
