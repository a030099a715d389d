#include "reading/DrawnWords.h"

#include <algorithm>

namespace nivlet {

std::optional<DrawnWords::Word> DrawnWords::word(std::int64_t at) const {
    if (words.empty()) return std::nullopt;
    // Words are in rising order of their starts; a gap after a word still belongs to it.
    const auto after = std::upper_bound(words.begin(), words.end(), at,
                                        [](std::int64_t offset, const Word& w) { return offset < w.range.lower; });
    return after == words.begin() ? words.front() : *(after - 1);
}

std::optional<IndexSpan> DrawnWords::span(std::int64_t first, std::int64_t last) const {
    const Word* opening = nullptr;
    const Word* closing = nullptr;
    for (const Word& w : words) {
        if (w.token < first || w.token > last) continue;
        if (!opening) opening = &w;
        closing = &w;
    }
    if (!opening) return std::nullopt;
    return IndexSpan{opening->range.lower, closing->range.upper};
}

}  // namespace nivlet
