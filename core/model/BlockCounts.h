#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

#include "platform/EnumCoder.h"

namespace nivlet {

struct Document;

// A document's words per block, kept with a stored document so that a reading position can be
// turned into words read without reading the blocks again.
struct BlockCounts {
    struct Words {
        std::int64_t count = 0;  // a block read word by word
        auto fields() const { return std::tie(count); }
    };
    struct Card : NoValues {};  // one reading position, no words
    struct None : NoValues {};  // not read at all

    struct Count : TaggedUnion<Words, Card, None> {
        using TaggedUnion::TaggedUnion;
        bool operator==(const Count& other) const { return Record::same(*this, other); }
        ordered_json toJson() const;
        static Count fromJson(const ordered_json& value);
    };

    std::vector<Count> blocks;   // one per block, in order
    std::int64_t wordCount = 0;  // the sum of all words entries
    std::int64_t tokenCount = 0; // wordCount plus the cards

    BlockCounts() = default;
    explicit BlockCounts(const Document& document);

    // Words read at a reading position (positions already passed); all of them when finished.
    std::int64_t wordsRead(std::int64_t position, bool finished) const;

    auto fields() const { return std::tie(blocks, wordCount, tokenCount); }
    bool operator==(const BlockCounts& other) const { return Record::same(*this, other); }

    // {"blocks": [{"words": {"_0": n}}, {"card": {}}, {"none": {}}], "wordCount": n, "tokenCount": n}
    ordered_json toJson() const;
    static BlockCounts fromJson(const ordered_json& value);
};

}  // namespace nivlet
