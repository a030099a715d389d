#include "citations/DocumentPassage.h"

#include <algorithm>

#include "citations/CitedReason.h"
#include "citations/CollapsedText.h"
#include "citations/DocumentExport.h"
#include "citations/TextLines.h"

namespace nivlet::DocumentPassage {

std::vector<Text::Range> quoteRanges(std::string_view text, std::string_view quote) {
    const std::vector<std::string_view> lines = TextLines::split(text);
    const CollapsedText collapsed(lines);
    const auto match = collapsed.range(CollapsedText::ofQuote(quote).characters);
    if (!match) return {};
    std::vector<Text::Range> ranges;
    for (const auto& [line, range] : collapsed.lineRanges(*match)) {
        // The line's start in UTF-16 units, whatever line end came before it.
        const auto start = static_cast<std::int32_t>(
            Text::utf16Length(text.substr(0, static_cast<std::size_t>(lines[static_cast<std::size_t>(line)].data() - text.data()))));
        ranges.push_back(Text::Range{start + range.location, range.length});
    }
    return ranges;
}

Reading read(const SourceRef& reference, const std::optional<Document>& document, std::int64_t around) {
    if (auto reason = CitedReason::unshowable(reference)) return *reason;
    if (!reference.passage || !reference.passage->document || !document) return std::string(removed);

    struct Listed {
        std::size_t index;
        std::string text;
    };
    std::vector<Listed> listed;
    for (std::size_t k = 0; k < document->blocks.size(); ++k)
        if (std::string text = DocumentExport::text(document->blocks[k]); !text.empty()) listed.push_back({k, std::move(text)});
    const auto cited = std::find_if(listed.begin(), listed.end(), [&](const Listed& entry) {
        return document->blocks[entry.index].id == reference.passage->block;
    });
    if (cited == listed.end()) return std::string(blockGone);

    const auto p = static_cast<std::int64_t>(cited - listed.begin());
    const std::int64_t reach = std::max<std::int64_t>(around, 0);
    Passage passage;
    for (std::int64_t k = std::max<std::int64_t>(p - reach, 0);
         k <= std::min<std::int64_t>(p + reach, static_cast<std::int64_t>(listed.size()) - 1); ++k) {
        const Listed& entry = listed[static_cast<std::size_t>(k)];
        const Block& block = document->blocks[entry.index];
        Part part{block.id, entry.text, block.isHeading(), k == p, {}};
        if (part.isCited) part.quote = quoteRanges(part.text, reference.quote);
        passage.parts.push_back(std::move(part));
    }
    for (std::size_t k = cited->index; k-- > 0;)
        if (document->blocks[k].isHeading()) {
            passage.heading = document->blocks[k].text();
            break;
        }
    passage.block = static_cast<std::int64_t>(cited->index);
    return passage;
}

}  // namespace nivlet::DocumentPassage
