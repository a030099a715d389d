/*
 * Moves a proposed edit between pending, accepted and rejected, and converts it to and from JSON.
 * Accepting hands the edit to Document::apply and keeps the BlockChange that comes back; undo
 * gives that change to Document::undo and makes the proposal pending again, so it can be decided
 * anew. Accepting or rejecting a proposal that is no longer pending does nothing.
 */
#include "model/BlockProposal.h"

#include "model/Document.h"

namespace nivlet {

bool BlockProposal::stands(const Document& document) const {
    if (state != State::pending) return false;
    // With no block named only an insert can stand, as it then goes at the start of the document.
    if (!edit.block) return edit.action == BlockEdit::Action::insert;
    const Block* named = findBlock(document.blocks, *edit.block);
    if (!named) return false;
    // An insert needs the block it follows only to exist; that block's content may have changed
    // since.
    if (edit.action == BlockEdit::Action::insert) return true;
    return before && *before == *named;
}

void BlockProposal::accept(Document& document, Date at) {
    if (state != State::pending) return;
    const bool insert = edit.action == BlockEdit::Action::insert;
    if (!insert && !before) {
        // Without the block the proposer saw, a replace or delete could overwrite what the reader
        // wrote since; report it as apply reports a block that has changed.
        const std::string named = edit.block.value_or("");
        if (!edit.block || !findBlock(document.blocks, named)) throw BlockEdit::Failure::noBlock(named);
        throw BlockEdit::Failure::changed(named);
    }
    // apply throws when it refuses the edit, so the fields below are set only after it returns and
    // a refused proposal stays pending.
    BlockChange applied = document.apply(edit, insert ? std::nullopt : before, at);
    change = std::move(applied);
    state = State::accepted;
    decidedAt = at;
}

void BlockProposal::reject(Date at) {
    if (state != State::pending) return;
    state = State::rejected;
    decidedAt = at;
}

bool BlockProposal::undo(Document& document, Date at) {
    if (state != State::accepted || !change) return false;
    // These pointers lead into document.blocks, so they are used only before document.undo changes
    // that list.
    std::vector<const Block*> found;
    for (const std::string& id : change->added) {
        const Block* block = findBlock(document.blocks, id);
        if (!block) return false;
        found.push_back(block);
    }
    // Blocks are paired by position: the first id in added is checked against edit.blocks[0], and
    // so on. With no added ids both loops pass.
    for (std::size_t i = 0; i < found.size() && i < edit.blocks.size(); ++i)
        if (!samePlacedContent(*found[i], edit.blocks[i])) return false;
    document.undo(*change, at);
    change.reset();
    state = State::pending;
    decidedAt.reset();
    return true;
}

ordered_json BlockProposal::toJson() const {
    ordered_json out = ordered_json::object();
    out["id"] = id.string();
    out["documentID"] = documentID.string();
    out["edit"] = edit.toJson();
    if (before) out["before"] = before->toJson();
    out["asked"] = asked;
    out["why"] = why;
    out["state"] = std::string(rawValue(state));
    if (change) out["change"] = change->toJson();
    out["createdAt"] = Json::finite(createdAt, "\"createdAt\"");
    if (decidedAt) out["decidedAt"] = Json::finite(*decidedAt, "\"decidedAt\"");
    return out;
}

BlockProposal BlockProposal::fromJson(const ordered_json& value) {
    Json::asObject(value, "a block proposal");
    BlockProposal p;
    p.id = Json::requiredUUID(value, "id");
    p.documentID = Json::requiredUUID(value, "documentID");
    p.edit = BlockEdit::fromJson(Json::required(value, "edit"));
    if (const ordered_json* before = Json::optional(value, "before")) p.before = Block::fromJson(*before);
    p.asked = Json::requiredString(value, "asked");
    p.why = Json::requiredString(value, "why");
    p.state = Json::requiredEnum<State>(value, "state");
    // The state is not checked against this: an accepted proposal read without a change loads, and
    // undo returns false for it.
    if (const ordered_json* change = Json::optional(value, "change")) p.change = BlockChange::fromJson(*change);
    p.createdAt = Json::requiredDouble(value, "createdAt");
    p.decidedAt = Json::optionalDouble(value, "decidedAt");
    return p;
}

}  // namespace nivlet
