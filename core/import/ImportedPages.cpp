// Documents of a text or an HTML page the caller hands in, and the word count that chooses
// between an HTML page and its plain text.

#include <algorithm>
#include <climits>
#include <string>

#include <unicode/utf8.h>

#include "import/Importer.h"
#include "model/HTMLImporter.h"
#include "model/PlainTextImporter.h"
#include "platform/Text.h"

namespace nivlet::Importer {

namespace {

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

}  // namespace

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
    const bool noText =
        std::none_of(htmlBlocks.begin(), htmlBlocks.end(), [](const Block& block) { return block.isReadable(); });
    const bool usePlain = plainWords * 0.6 > htmlWords || (looksLikeMarkdown(*plainText) && allParagraphs) || noText;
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
