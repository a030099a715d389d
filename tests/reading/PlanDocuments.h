#pragma once

// Small documents for reading-plan tests, made of blocks of generated words.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/Document.h"
#include "support/PassageDocuments.h"

namespace nivlet::test {

// A block of the runs given; block(id, kind) and para come from PassageDocuments.h, so that the
// whole test program has one meaning for each.
inline Block block(std::string id, Block::Kind kind, std::vector<Run> runs) {
    return Block(std::move(id), std::move(kind), std::move(runs));
}
inline Block heading(std::string id, std::int64_t level, std::string text) {
    return block(std::move(id), Block::Kind::heading(level), {Run(std::move(text))});
}

inline Document documentOf(std::vector<Block> blocks, std::optional<std::vector<Claim>> claims = std::nullopt) {
    return Document(UUID(), "Title", Source(Source::Kind::paste), 0, std::move(blocks), std::nullopt, std::nullopt,
                    std::nullopt, std::move(claims));
}

// `count` words in sentences of `perSentence` words: "Word word … word. Word …"; the last
// sentence may be shorter.
inline std::string words(std::int64_t count, std::int64_t perSentence = 10) {
    std::string out;
    for (std::int64_t w = 0; w < count; ++w) {
        const bool opens = w % perSentence == 0;
        if (w > 0) out += ' ';
        out += opens ? "Word" : "word";
        if (w % perSentence == perSentence - 1 || w + 1 == count) out += '.';
    }
    return out;
}

}  // namespace nivlet::test
