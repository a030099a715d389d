#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "model/Block.h"
#include "model/BlockChange.h"
#include "model/BlockEdit.h"
#include "platform/Date.h"
#include "platform/EnumCoder.h"
#include "platform/UUID.h"

namespace nivlet {

struct Document;

// An edit a model or agent proposed for one document, waiting for the reader to accept or
// reject it. An accepted proposal keeps the change it made so that it can be taken back.
struct BlockProposal {
    enum class State { pending, accepted, rejected };

    UUID id;
    UUID documentID;
    BlockEdit edit;
    std::optional<Block> before;  // the named block as it stood when the edit was proposed
    std::string asked;            // the request the proposal answers
    std::string why;              // the proposer's reason
    State state = State::pending;
    std::optional<BlockChange> change;  // what accepting did; cleared by undo
    Date createdAt = 0;
    std::optional<Date> decidedAt;

    BlockProposal() = default;
    BlockProposal(UUID id, UUID documentID, BlockEdit edit, std::optional<Block> before, std::string asked,
                  std::string why, State state, std::optional<BlockChange> change, Date createdAt,
                  std::optional<Date> decidedAt = std::nullopt)
        : id(id), documentID(documentID), edit(std::move(edit)), before(std::move(before)), asked(std::move(asked)),
          why(std::move(why)), state(state), change(std::move(change)), createdAt(createdAt), decidedAt(decidedAt) {}

    // Pending, and the edit can be applied as proposed: the named block is there and, for a
    // replace or delete, still equals `before`.
    bool stands(const Document& document) const;

    // Applies the edit when pending and standing; throws BlockEdit::Failure (nothing changes)
    // when it does not stand. A replace or delete without `before` is refused with `changed`:
    // nothing shows that the block is still the one the proposer saw.
    void accept(Document& document, Date at);
    void reject(Date at);
    // Takes an accepted edit back; false, changing nothing, when the blocks it placed are gone
    // or no longer have the kind and runs it gave them.
    bool undo(Document& document, Date at);

    auto fields() const {
        return std::tie(id, documentID, edit, before, asked, why, state, change, createdAt, decidedAt);
    }
    bool operator==(const BlockProposal& other) const { return Record::same(*this, other); }

    ordered_json toJson() const;
    static BlockProposal fromJson(const ordered_json& value);
};

template <>
struct EnumNames<BlockProposal::State> {
    static constexpr std::array<std::string_view, 3> names{"pending", "accepted", "rejected"};
};

}  // namespace nivlet
