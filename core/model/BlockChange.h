#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "model/Block.h"
#include "model/Claim.h"

namespace nivlet {

// The recorded effect of one applied edit: where it happened, the blocks it took out whole,
// and the ids of the blocks it placed.
struct BlockChange {
    // A claim the edit dropped because its block was taken out, with its position in the
    // document's claims as they stood before the edit.
    struct DroppedClaim {
        std::int64_t at = 0;
        Claim claim;

        auto fields() const { return std::tie(at, claim); }
        bool operator==(const DroppedClaim& other) const { return Record::same(*this, other); }
    };

    std::int64_t at = 0;
    std::vector<Block> removed;
    std::vector<std::string> added;
    // What undo needs beyond the three fields above, so that it takes nothing the reader had:
    // the claims the edit dropped (put back by undo), and the blocks it placed as they were
    // placed (undoing a revision refuses when one of them has been edited since). Both are
    // written only when not empty, so a change without them keeps the three-key form.
    std::vector<DroppedClaim> droppedClaims;
    std::vector<Block> placed;

    auto fields() const { return std::tie(at, removed, added, droppedClaims, placed); }
    bool operator==(const BlockChange& other) const { return Record::same(*this, other); }
    ordered_json toJson() const;
    static BlockChange fromJson(const ordered_json& value);
};

}  // namespace nivlet
