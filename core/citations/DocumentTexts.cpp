#include "citations/DocumentTexts.h"

#include <iterator>
#include <vector>

#include "citations/DocumentExport.h"
#include "citations/DocumentImport.h"
#include "citations/FolderDocuments.h"
#include "citations/RegularFile.h"
#include "citations/TextLines.h"
#include "import/Importer.h"
#include "platform/SHA256.h"

namespace nivlet {

namespace {

CollapsedText collapsedDocument(const Document& document) {
    std::vector<std::string> lines;
    for (const Block& block : document.blocks) {
        std::vector<std::string> blockLines = TextLines::copiedLines(DocumentExport::text(block));
        lines.insert(lines.end(), std::make_move_iterator(blockLines.begin()), std::make_move_iterator(blockLines.end()));
    }
    return CollapsedText(lines);
}

}  // namespace

const std::optional<CollapsedText>& DocumentTexts::of(const std::string& path) {
    auto known = hashes_.find(path);
    if (known == hashes_.end()) {
        const std::optional<Bytes> bytes = readRegularFile(path, FolderDocuments::maxBytes);
        const std::string hash = bytes ? hexPairs(SHA256::of(*bytes)) : std::string();
        known = hashes_.emplace(path, hash).first;
        if (!texts_.contains(hash)) {
            std::optional<CollapsedText> text;
            if (bytes) {
                ++imports_;
                // The library imports files with text recognition on; the quotes come from that text.
                if (auto document = DocumentImport::ofBytes(*bytes, Importer::extension(path), true, limit_))
                    text = collapsedDocument(*document);
            }
            texts_.emplace(hash, std::move(text));
        }
    }
    return texts_.at(known->second);
}

bool DocumentTexts::contains(const std::string& path, std::string_view quote) {
    const std::optional<CollapsedText>& text = of(path);
    return text && text->range(CollapsedText::ofQuote(quote).characters).has_value();
}

}  // namespace nivlet
