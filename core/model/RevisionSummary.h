#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

#include "platform/Record.h"

namespace nivlet {

// A guide through what the last revision changed. The reading engine fills it from
// Document::revisedBlocks and gives each list's integers their meaning; it is compared,
// never stored.
struct RevisionSummary {
    std::vector<std::int64_t> blocks;
    std::vector<std::int64_t> newHeadings;
    std::vector<std::int64_t> editedSections;
    std::vector<std::int64_t> newSections;
    std::vector<std::int64_t> stops;

    auto fields() const { return std::tie(blocks, newHeadings, editedSections, newSections, stops); }
    bool operator==(const RevisionSummary& other) const { return Record::same(*this, other); }
};

}  // namespace nivlet
