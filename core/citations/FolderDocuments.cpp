#include "citations/FolderDocuments.h"

#include <mutex>
#include <utility>
#include <vector>

#include "citations/CollapsedText.h"
#include "citations/DocumentExport.h"
#include "citations/DocumentImport.h"
#include "citations/SnapshotDenyList.h"
#include "citations/TextLines.h"
#include "import/Importer.h"
#include "platform/BeneathFolder.h"
#include "platform/SHA256.h"
#include "platform/Text.h"

namespace nivlet::FolderDocuments {

namespace {

struct Cache {
    std::mutex lock;
    std::string key;
    std::optional<std::string> text;
};

Cache& cache() {
    static Cache shared;
    return shared;
}

std::optional<std::string> textOf(const Document& document) {
    std::string text;
    bool visible = false;
    for (const Block& block : document.blocks) {
        const std::string plain = DocumentExport::text(block);
        if (plain.empty()) continue;
        for (std::string_view line : TextLines::split(plain))
            for (const std::string& piece : DocumentExport::pieces(line)) {
                text += piece;
                text += '\n';
                visible = visible || !Text::trimmed(piece, Text::isWhitespaceOrNewline).empty();
            }
        text += '\n';
    }
    if (!visible) return std::nullopt;
    text.pop_back();  // the lines are joined, not ended, by line feeds
    return text;
}

}  // namespace

std::optional<std::string> text(const std::string& folder, const std::string& relative, double limit) {
    if (SnapshotDenyList::denies(relative)) return std::nullopt;
    const std::optional<Bytes> bytes = BeneathFolder::read(folder, relative, maxBytes);
    if (!bytes) return std::nullopt;
    const std::string key = hexPairs(SHA256::of(*bytes));
    Cache& shared = cache();
    {
        std::lock_guard guard(shared.lock);
        if (shared.key == key) return shared.text;
    }
    std::optional<std::string> made;
    // The cited text was taken from an import without text recognition; so is this one.
    if (const auto document = DocumentImport::ofBytes(*bytes, Importer::extension(relative), false, limit))
        made = textOf(*document);
    std::lock_guard guard(shared.lock);
    shared.key = key;
    shared.text = made;
    return made;
}

std::optional<std::string> text(const std::filesystem::path& file, double limit) {
    return text(file.parent_path().string(), file.filename().string(), limit);
}

bool contains(std::string_view quote, const std::filesystem::path& file) {
    return contains(quote, file.parent_path().string(), file.filename().string());
}

bool contains(std::string_view quote, const std::string& folder, const std::string& relative) {
    const std::optional<std::string> document = text(folder, relative);
    if (!document) return false;
    const CollapsedText lines(TextLines::split(*document));
    return lines.range(CollapsedText::ofQuote(quote).characters).has_value();
}

}  // namespace nivlet::FolderDocuments
