// Documents from blocks: the title rules, the text and HTML entry points and the word count
// that chooses between an HTML page and its plain text.

#include <algorithm>
#include <climits>
#include <string>

#include <unicode/utf8.h>

#include "import/Importer.h"
#include "model/HTMLImporter.h"
#include "model/PlainTextImporter.h"
#include "platform/Date.h"
#include "platform/Text.h"
#include "platform/Uuid.h"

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

std::int64_t whiteSpaceWords(std::string_view text) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    std::int64_t words = 0;
    bool inWord = false;
    std::int32_t at = 0;
    while (at < length) {
        UChar32 c;
        U8_NEXT(data, at, length, c);
        const bool space = c >= 0 && Text::isWhitespaceOrNewline(c);
        if (!space && !inWord) ++words;
        inWord = !space;
    }
    return words;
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

Document documentWithText(std::string_view text, Source source, const std::optional<std::string>& title) {
    return makeDocument(PlainTextImporter::blocks(text), std::move(source), title);
}

Document documentWithHTML(std::string_view html, const std::optional<std::string>& plainText, Source source,
                          const std::optional<std::string>& title) {
    std::vector<Block> htmlBlocks;
    try {
        htmlBlocks = HTMLImporter::blocks(html);
    } catch (const std::exception&) {
        // A page that cannot be parsed has no HTML blocks; its plain text may still serve.
    }
    if (!plainText || plainText->empty()) return makeDocument(std::move(htmlBlocks), std::move(source), title);

    const auto htmlWords = static_cast<double>(wordCount(htmlBlocks));
    const auto plainWords = static_cast<double>(whiteSpaceWords(*plainText));
    const bool allParagraphs = std::all_of(htmlBlocks.begin(), htmlBlocks.end(), [](const Block& block) {
        return block.kind.is<Block::Kind::Paragraph>();
    });
    const bool usePlain = plainWords * 0.6 > htmlWords || (looksLikeMarkdown(*plainText) && allParagraphs) ||
                          !hasTextBlock(htmlBlocks);
    return makeDocument(usePlain ? PlainTextImporter::blocks(*plainText) : std::move(htmlBlocks), std::move(source),
                        title);
}

bool looksLikeMarkdown(std::string_view text) { return PlainTextImporter::looksLikeMarkdown(text); }

std::int64_t wordCount(const std::vector<Block>& blocks) {
    std::int64_t words = 0;
    for (const Block& block : blocks) {
        if (const auto* table = block.kind.as<Block::Kind::Table>()) {
            for (const auto& row : table->rows) {
                for (const auto& cell : row) words += whiteSpaceWords(cell);
            }
        } else {
            words += whiteSpaceWords(block.text());
        }
    }
    return words;
}

}  // namespace nivlet::Importer
