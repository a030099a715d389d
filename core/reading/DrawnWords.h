#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "reading/IndexSpan.h"

namespace nivlet {

// The words of text as the reader draws it, in drawing order: which token each stretch of
// drawn UTF-16 offsets shows. Hit-testing a drawn word and drawing a range go through it.
struct DrawnWords {
    struct Word {
        std::int64_t token = 0;
        IndexSpan range;  // UTF-16 offsets in the drawn text

        bool operator==(const Word&) const = default;
    };

    std::vector<Word> words;

    // The last word starting at or before the offset; the first word for an offset before all.
    std::optional<Word> word(std::int64_t at) const;
    // The drawn offsets covering the words of tokens `first`…`last`; absent when none is drawn.
    std::optional<IndexSpan> span(std::int64_t first, std::int64_t last) const;

    bool operator==(const DrawnWords&) const = default;
};

}  // namespace nivlet
