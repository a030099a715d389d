#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/Block.h"
#include "model/Document.h"

// Word documents (Office Open XML packages, .docx) read into blocks. Only the main document,
// its styles, numbering, relationships, footnotes and endnotes and the core properties are
// read; headers, footers, comments, media and the rest are not. No state is kept between
// calls; any number of reads may run at once.
namespace nivlet::DOCXImporter {

struct Result {
    std::vector<Block> blocks;
    std::optional<std::string> title;
};

// The document of the package at `file`, its bytes read from `readFrom` (the file itself when
// empty). Throws ImportError: unreadable (not a package, no main document, a main document that
// is not XML), tooLarge (a part past the size limit), empty (no text).
Document document(const std::filesystem::path& file, const std::filesystem::path& readFrom = {});

class ZipContainer;
// The blocks and title of an opened package, the common body of both reads.
Result read(const ZipContainer& container, const std::string& name);

// The blocks and title of a package held in memory; `name` stands for it in errors. Does not
// require any text.
Result read(std::string bytes, const std::string& name);

}  // namespace nivlet::DOCXImporter
