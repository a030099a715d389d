// Documents from blocks: the title rules, and the names a file gives the document read from it.
// The reader process builds its documents with these alone; the text and HTML entry points are
// in ImportedPages.cpp.

#include <algorithm>
#include <string>

#include "import/Importer.h"
#include "import/TextDecoding.h"
#include "platform/Date.h"
#include "platform/Text.h"
#include "platform/UUID.h"

namespace nivlet::Importer {

namespace {

bool hasTextBlock(const std::vector<Block>& blocks) {
    for (const Block& block : blocks) {
        if (block.isReadable()) return true;
    }
    return false;
}

// Pieces of `text` between runs of `separator`, empty pieces dropped.
std::vector<std::string_view> piecesOf(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(separator, at), text.size());
        if (end > at) out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

bool isTitleEdge(UChar32 c) {
    return c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == ' ';
}

}  // namespace

std::string inferTitle(const std::vector<Block>& blocks) {
    static const std::string untitled = "Untitled";
    for (const Block& block : blocks) {
        if (block.kind.is<Block::Kind::Separator>()) continue;
        if (block.isHeading()) return block.text();
        break;
    }
    const Block* first = nullptr;
    for (const Block& block : blocks) {
        if (block.isReadable()) {
            first = &block;
            break;
        }
    }
    if (first == nullptr) return untitled;

    const std::string text = first->text();
    const auto sentences = piecesOf(text, '.');
    const std::string_view sentence = sentences.empty() ? std::string_view(text) : sentences.front();
    const auto words = piecesOf(sentence, ' ');
    std::string title;
    for (std::size_t i = 0; i < words.size() && i < 8; ++i) {
        if (i > 0) title += ' ';
        title += words[i];
    }
    title = std::string(Text::trimmed(title, isTitleEdge));
    if (words.size() > 8) title += "\u2026";
    return title;
}

Document makeDocument(std::vector<Block> blocks, Source source, const std::optional<std::string>& title) {
    if (!hasTextBlock(blocks)) throw ImportError::empty();
    std::string chosen = title ? std::string(Text::trimmed(*title, Text::isWhitespaceOrNewline)) : std::string();
    if (chosen.empty()) chosen = inferTitle(blocks);
    return Document(UUID::random(), std::move(chosen), std::move(source), systemNow(), std::move(blocks));
}

std::string extension(const std::filesystem::path& path) {
    std::string dotted = path.filename().extension().string();
    if (!dotted.empty()) dotted.erase(0, 1);
    return Text::lowercased(dotted);
}

std::string fileTitle(const std::filesystem::path& path) { return decodeName(path.stem().string()); }

std::string fileURL(const std::filesystem::path& path) {
    static constexpr char digits[] = "0123456789ABCDEF";
    static constexpr std::string_view kept = "/-._~!$&'()*+,;=:@";
    std::string out = "file://";
    for (const unsigned char c : path.string()) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            kept.find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

}  // namespace nivlet::Importer
