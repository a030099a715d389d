#pragma once

// Documents of generated words for the section planner's and the summary writer's tests.

#include <cstdint>
#include <string>
#include <vector>

#include "reading/PlanDocuments.h"

namespace nivlet::test {

// One paragraph per count, "b1", "b2", …, each of that many words in sentences of ten.
inline Document paragraphs(const std::vector<std::int64_t>& counts) {
    std::vector<Block> blocks;
    for (const std::int64_t count : counts) blocks.push_back(para("b" + std::to_string(blocks.size() + 1), words(count)));
    return documentOf(std::move(blocks));
}

// A document of `total` words in paragraphs of at most `each`.
inline Document wordsDocument(std::int64_t total, std::int64_t each = 250) {
    std::vector<std::int64_t> counts;
    for (std::int64_t left = total; left > 0; left -= each) counts.push_back(std::min(left, each));
    return paragraphs(counts);
}

}  // namespace nivlet::test
