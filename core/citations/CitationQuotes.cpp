/*
 * Judges quotes and paths without opening a file. checkPassage() finds the cited block, refuses a
 * quote too short to tell anything, then seeks it in that block and afterwards in the others.
 * Quote and block text are collapsed the same way, so differing line breaks and indentation do not
 * stop a match.
 */
#include <algorithm>
#include <array>
#include <set>

#include <unicode/utf8.h>

#include "citations/CitationCheck.h"
#include "citations/DocumentExport.h"
#include "citations/PathParts.h"

// The rules of the citation check that look at a quote or a path alone.
namespace nivlet {

bool CitationCheck::hasNonLatinScalar(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto size = static_cast<std::int32_t>(text.size());
    for (std::int32_t at = 0; at < size;) {
        UChar32 c = 0;
        // U8_NEXT moves at forward itself and gives a negative value for malformed bytes, which
        // therefore count as not Latin. So does a curly apostrophe, U+2019, while é, U+00E9, is
        // Latin.
        U8_NEXT(bytes, at, size, c);
        const bool latin = (c >= 0 && c <= 0x024F) || (c >= 0x0300 && c <= 0x036F) || (c >= 0x1E00 && c <= 0x1EFF);
        if (!latin) return true;
    }
    return false;
}

bool CitationCheck::quoteIsCheckable(const CollapsedText& quote) {
    const std::size_t visible = quote.nonSpaceCount();
    if (visible < minQuote) return false;
    if (visible > 7) return true;
    // Short quotes need a space or a non-Latin character: of two quotes with 7 visible characters,
    // "return x" passes here and "returns" does not.
    for (const std::string& character : quote.characters)
        if (character == " " || (!Text::isASCII(character) && hasNonLatinScalar(character))) return true;
    return false;
}

bool CitationCheck::isDocumentationFile(std::string_view path) {
    static const std::set<std::string, std::less<>> extensions{"md", "markdown", "mdx", "txt", "rst", "adoc", "org"};
    const std::vector<std::string_view> parts = pathParts(path);
    if (parts.empty()) return false;
    const std::string_view name = parts.back();
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos)
        if (extensions.contains(Text::lowercased(name.substr(dot + 1)))) return true;
    // The last part is left out, so a file that is itself named docs does not count, while
    // src/Docs/api.h does.
    for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
        const std::string folder = Text::lowercased(parts[k]);
        if (folder == "docs" || folder == "doc") return true;
    }
    return false;
}

SourceRef::Check CitationCheck::checkPassage(const std::string& block, const std::string& quote,
                                             const std::vector<Block>& blocks) {
    const auto cited = std::find_if(blocks.begin(), blocks.end(), [&](const Block& b) { return b.id == block; });
    if (cited == blocks.end()) return SourceRef::Failed{SourceRef::NoSuchBlock{}};
    const CollapsedText wanted = CollapsedText::ofQuote(quote);
    if (!quoteIsCheckable(wanted)) return SourceRef::Failed{SourceRef::TooShort{}};
    const auto holds = [&](const Block& b) {
        return CollapsedText::ofQuote(DocumentExport::text(b)).range(wanted.characters).has_value();
    };
    if (holds(*cited)) return SourceRef::Passed{SourceRef::QuoteKind::doc};
    // The first other block in document order is reported. Blocks are searched one at a time, so a
    // quote running across two of them ends as NotInDocument.
    for (const Block& other : blocks)
        if (holds(other)) return SourceRef::Failed{SourceRef::NotAtBlock{other.id}};
    return SourceRef::Failed{SourceRef::NotInDocument{}};
}

}  // namespace nivlet
