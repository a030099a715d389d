#include "model/BlockEdit.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <set>

#include "model/Document.h"
#include "platform/StringCopyWarnings.h"

namespace nivlet {

ordered_json BlockEdit::toJson() const {
    ordered_json out = ordered_json::object();
    out["action"] = std::string(rawValue(action));
    if (block) out["block"] = *block;
    ordered_json list = ordered_json::array();
    for (const Block& b : blocks) list.push_back(b.toJson());
    out["blocks"] = std::move(list);
    return out;
}

BlockEdit BlockEdit::fromJson(const ordered_json& value) {
    Json::asObject(value, "a block edit");
    return BlockEdit{Json::requiredEnum<Action>(value, "action"), Json::optionalString(value, "block"),
                     Json::list(Json::requiredArray(value, "blocks"), Block::fromJson)};
}

std::optional<std::int64_t> blockNumber(std::string_view id) {
    if (id.size() < 2 || id.front() != 'b') return std::nullopt;
    std::string_view rest = id.substr(1);
    // from_chars takes a leading '-' but not '+'; after a '+' a digit must follow.
    if (rest.front() == '+') {
        rest.remove_prefix(1);
        if (rest.empty() || rest.front() < '0' || rest.front() > '9') return std::nullopt;
    }
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    if (error != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
    return number;
}

const Block* findBlock(const std::vector<Block>& blocks, std::string_view id) {
    const auto it = std::find_if(blocks.begin(), blocks.end(), [&](const Block& b) { return b.id == id; });
    return it == blocks.end() ? nullptr : &*it;
}

bool samePlacedContent(const Block& a, const Block& b) { return a.kind == b.kind && a.runs == b.runs; }

namespace {

std::optional<std::int64_t> highestNumber(const std::vector<Block>& blocks) {
    std::optional<std::int64_t> highest;
    for (const Block& b : blocks)
        if (auto n = blockNumber(b.id); n && (!highest || *n > *highest)) highest = n;
    return highest;
}

// The number of a claim id: the decimal digits after the leading "c" ("c12" is 12).
std::optional<std::uint64_t> editClaimNumber(std::string_view id) {
    if (id.size() < 2 || id.front() != 'c') return std::nullopt;
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(id.data() + 1, id.data() + id.size(), number);
    if (error != std::errc() || end != id.data() + id.size()) return std::nullopt;
    return number;
}

// A block as an edit places it: a document id, the given kind and runs, nothing else.
Block placedBlock(std::string id, const Block& given) { return Block(std::move(id), given.kind, given.runs); }

}  // namespace

std::string Document::mintBlockID() {
    const std::int64_t n = std::max(highestNumber(blocks).value_or(0), blocksMinted.value_or(0));
    if (n == std::numeric_limits<std::int64_t>::max()) throw BlockEdit::Failure::exhausted();
    blocksMinted = n + 1;
    NIVLET_IGNORE_STRING_COPY_WARNINGS
    return "b" + std::to_string(n + 1);
    NIVLET_RESTORE_WARNINGS
}

BlockChange Document::apply(const BlockEdit& edit, const std::optional<Block>& expecting, Date at) {
    using Action = BlockEdit::Action;
    std::size_t i = 0;
    if (edit.block) {
        const Block* named = findBlock(blocks, *edit.block);
        if (!named) throw BlockEdit::Failure::noBlock(*edit.block);
        i = static_cast<std::size_t>(named - blocks.data());
        if (expecting && !(*expecting == *named)) throw BlockEdit::Failure::changed(*edit.block);
    } else if (edit.action != Action::insert) {
        throw BlockEdit::Failure::noBlock("");
    }
    if (edit.action != Action::delete_ && edit.blocks.empty()) throw BlockEdit::Failure::nothing();

    // Every number the document holds now stays taken even after its block is gone: raising
    // blocksMinted to the highest one means a deleted block's id never comes back on another
    // block, where highlights, threads and proposals that named it would attach to it.
    const std::optional<std::int64_t> highest = highestNumber(blocks);
    const std::int64_t base = std::max(highest.value_or(0), blocksMinted.value_or(0));
    const std::size_t mints = edit.action == Action::insert    ? edit.blocks.size()
                              : edit.action == Action::replace ? edit.blocks.size() - 1
                                                               : 0;
    if (mints > 0 && static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - base) < mints)
        throw BlockEdit::Failure::exhausted();
    if (highest && *highest > blocksMinted.value_or(0)) blocksMinted = *highest;

    BlockChange change;
    std::vector<Block> placed;
    switch (edit.action) {
        case Action::delete_:
            change.at = static_cast<std::int64_t>(i);
            change.removed.push_back(std::move(blocks[i]));
            blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        case Action::replace: {
            change.at = static_cast<std::int64_t>(i);
            Block replaced = std::move(blocks[i]);
            blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
            placed.push_back(placedBlock(replaced.id, edit.blocks.front()));
            for (std::size_t k = 1; k < edit.blocks.size(); ++k) placed.push_back(placedBlock(mintBlockID(), edit.blocks[k]));
            change.removed.push_back(std::move(replaced));
            break;
        }
        case Action::insert: {
            change.at = edit.block ? static_cast<std::int64_t>(i + 1) : 0;
            for (const Block& given : edit.blocks) placed.push_back(placedBlock(mintBlockID(), given));
            break;
        }
    }
    blocks.insert(blocks.begin() + change.at, placed.begin(), placed.end());
    for (const Block& b : placed) change.added.push_back(b.id);
    change.placed = std::move(placed);

    // A claim anchored to a removed block goes, even when a replacement keeps the block's id: its
    // span no longer points into the text it was checked against. The change keeps it for undo.
    if (!change.removed.empty() && claims) {
        std::set<std::string> gone;
        for (const Block& b : change.removed) gone.insert(b.id);
        std::vector<Claim> kept;
        for (std::size_t k = 0; k < claims->size(); ++k) {
            Claim& claim = (*claims)[k];
            if (gone.count(claim.anchor.block()))
                change.droppedClaims.push_back({static_cast<std::int64_t>(k), std::move(claim)});
            else
                kept.push_back(std::move(claim));
        }
        *claims = std::move(kept);
    }

    editedAt = at;
    return change;
}

void Document::undo(const BlockChange& change, Date at) {
    const std::set<std::string> added(change.added.begin(), change.added.end());
    std::erase_if(blocks, [&](const Block& b) { return added.count(b.id) > 0; });
    const auto position = std::clamp<std::int64_t>(change.at, 0, static_cast<std::int64_t>(blocks.size()));
    blocks.insert(blocks.begin() + position, change.removed.begin(), change.removed.end());

    // Put the dropped claims back where they stood. Claim ids number the claims in page order,
    // so a numbered claim goes before the first claim with a higher number, whatever other
    // edits were undone since; a claim with another id goes back to its old position (in
    // rising order of those, which rebuilds the list exactly when it is as the edit left it).
    if (!change.droppedClaims.empty()) {
        std::vector<BlockChange::DroppedClaim> dropped = change.droppedClaims;
        std::stable_sort(dropped.begin(), dropped.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
        if (!claims) claims.emplace();
        for (auto& d : dropped) {
            auto where = claims->begin() + std::clamp<std::int64_t>(d.at, 0, static_cast<std::int64_t>(claims->size()));
            if (const auto number = editClaimNumber(d.claim.id)) {
                where = std::find_if(claims->begin(), claims->end(), [&](const Claim& c) {
                    const auto other = editClaimNumber(c.id);
                    return other && *other > *number;
                });
            }
            claims->insert(where, std::move(d.claim));
        }
    }
    editedAt = at;
}

}  // namespace nivlet
