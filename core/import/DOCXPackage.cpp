/*
 * Opens a ZIP package, indexes its file entries and hands out single parts as bytes or parsed XML.
 * A read begins with mainPart, which follows the package relationships to the main document;
 * folderOf and fileNameOf then give the paths of the parts beside it. Archive failures are turned
 * into ImportError here, while XML parse errors pass through xml to the caller.
 */
#include "import/DOCXPackage.h"

#include <vector>

#include "import/DOCXElements.h"
#include "import/ImportError.h"
#include "import/TextDecoding.h"
#include "platform/Text.h"

namespace nivlet::DOCXImporter {

namespace {

// Empty pieces are dropped, so "/word//document.xml" gives "word" and "document.xml".
std::vector<std::string> pathPieces(const std::string& path) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Without a further slash, end is path.size() and start becomes one past it, which ends the
    // loop.
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start) out.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Thrown by the consumer to end an extraction that went past the cap.
struct PastLimit {};

}  // namespace

ZipContainer ZipContainer::open(const std::filesystem::path& file, const std::string& name) {
    try {
        return ZipContainer(ZipArchive::open(file));
    } catch (const ZipArchive::Failure&) {
        throw ImportError::unreadable(name);
    }
}

ZipContainer ZipContainer::open(std::string bytes, const std::string& name) {
    try {
        return ZipContainer(ZipArchive::open(std::move(bytes)));
    } catch (const ZipArchive::Failure&) {
        throw ImportError::unreadable(name);
    }
}

ZipContainer::ZipContainer(ZipArchive archive) : archive_(std::move(archive)) {
    for (ZipArchive::Entry& entry : archive_.entries()) {
        if (entry.type != ZipArchive::Entry::Type::file) continue;
        // The lower-cased index takes a copy first, because the next line moves the entry away.
        folded_.insert_or_assign(Text::lowercased(entry.path), entry);
        entries_.insert_or_assign(entry.path, std::move(entry));
    }
}

std::optional<std::string> ZipContainer::data(const std::string& path) const {
    // The exact path is tried first, so where two entries differ only in letter case each can
    // still be reached by its own spelling.
    auto found = entries_.find(path);
    if (found == entries_.end()) {
        found = folded_.find(Text::lowercased(path));
        if (found == folded_.end()) return std::nullopt;
    }
    const ZipArchive::Entry& entry = found->second;
    // This check comes before reserve, so a huge declared size is refused before memory is set
    // aside for it.
    if (entry.size > partSizeLimit) throw ImportError::tooLarge();
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(entry.size));
    try {
        // The declared size may understate the data: the cap holds while inflating too.
        archive_.extract(entry.index, chunkSize, [&](std::string_view chunk) {
            bytes.append(chunk);
            if (bytes.size() > partSizeLimit) throw PastLimit{};
        });
    } catch (const PastLimit&) {
        throw ImportError::tooLarge();
    } catch (const ZipArchive::Failure&) {
        throw ImportError::unreadable(path);
    }
    return bytes;
}

std::optional<XML::Tree> ZipContainer::xml(const std::string& path) const {
    const auto bytes = data(path);
    // An absent part and one that does not decode both give nothing: read reports that as
    // unreadable for the main document and goes on with an empty table for the others.
    if (!bytes) return std::nullopt;
    const auto text = Importer::decodeText(*bytes);
    if (!text) return std::nullopt;
    return XML::parse(*text);
}

std::optional<std::string> mainPart(const ZipContainer& container) {
    std::optional<XML::Tree> rels;
    try {
        rels = container.xml("_rels/.rels");
    } catch (const std::exception&) {
        // With nothing returned, read falls back to "word/document.xml".
        return std::nullopt;
    }
    if (!rels) return std::nullopt;
    std::optional<std::string> target;
    forEachElement((*rels)->root(), [&](Element e) {
        if (target) return false;
        if (named(e, "relationship")) {
            const auto type = attribute(e, "Type");
            // Only the end of the type is compared, so the namespace in front of it may vary. A
            // match without a Target leaves target empty and the search goes on.
            if (type && type->ends_with("/officeDocument")) target = attribute(e, "Target");
        }
        return !target;
    });
    // A target written from the package root, such as "/word/document.xml", becomes
    // "word/document.xml", the form in which the entries are looked up.
    if (target && target->starts_with('/')) target->erase(0, 1);
    return target;
}

std::string folderOf(const std::string& part) {
    std::vector<std::string> all = pathPieces(part);
    if (!all.empty()) all.pop_back();
    std::string out;
    // Each piece gets its slash back, so the result can be put straight before "styles.xml"; a
    // part at the top level gives an empty prefix.
    for (const std::string& piece : all) out += piece + "/";
    return out;
}

std::string fileNameOf(const std::string& part) {
    const std::vector<std::string> all = pathPieces(part);
    return all.empty() ? "document.xml" : all.back();
}

std::unordered_map<std::string, std::string> relationships(const std::optional<XML::Tree>& part) {
    std::unordered_map<std::string, std::string> map;
    if (!part) return map;
    forEachElement((*part)->root(), [&](Element e) {
        if (named(e, "relationship")) {
            auto id = attribute(e, "Id");
            auto target = attribute(e, "Target");
            // An entry lacking either attribute is skipped, and for a repeated id the last one
            // counts.
            if (id && target) map.insert_or_assign(std::move(*id), std::move(*target));
        }
        return true;
    });
    return map;
}

}  // namespace nivlet::DOCXImporter
