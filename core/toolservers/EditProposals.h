#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/Block.h"
#include "model/BlockProposal.h"
#include "platform/Date.h"
#include "platform/UUID.h"

namespace nivlet {

// Turns the edits a model or an agent asks for into proposals the reader accepts or rejects.
struct EditProposals {
    // One raw edit as the proposer wrote it.
    struct Edit {
        std::string block;     // the id of the block it targets
        std::string action;    // "replace", "insert_after" or "delete"
        std::string markdown;  // the new content; ignored for a delete

        bool operator==(const Edit&) const = default;
    };

    struct Written {
        std::vector<BlockProposal> proposals;  // in the order of the edits kept
        std::string why;                       // the proposer's reason, trimmed
        std::vector<std::string> dropped;      // one reason per dropped edit, in order
    };

    // New blocks one edit may put in.
    static constexpr std::size_t blocksPerEdit = 12;

    // Checks each edit against `blocks` (exactly the blocks the proposer was offered) and
    // makes one pending proposal of `document` for each that survives, dated `at`. An edit
    // is dropped, with a short reason, when its block was not given, its action is unknown,
    // its Markdown gives no block or too many, it would change nothing, or an earlier kept
    // replace or delete already changes its block. Changes nothing and never throws.
    static Written written(std::string_view why, const std::vector<Edit>& edits, const std::string& asked,
                           const std::vector<Block>& blocks, const UUID& document, Date at);
};

}  // namespace nivlet
