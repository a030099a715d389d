#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "model/Block.h"

namespace nivlet {

// The recorded effect of one applied edit: where it happened, the blocks it took out whole,
// and the ids of the blocks it placed.
struct BlockChange {
    std::int64_t at = 0;
    std::vector<Block> removed;
    std::vector<std::string> added;

    auto fields() const { return std::tie(at, removed, added); }
    bool operator==(const BlockChange& other) const { return Record::same(*this, other); }
    ordered_json toJson() const;
    static BlockChange fromJson(const ordered_json& value);
};

}  // namespace nivlet
