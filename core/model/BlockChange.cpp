#include "model/BlockChange.h"

namespace nivlet {

namespace {

ordered_json blockList(const std::vector<Block>& blocks) {
    ordered_json list = ordered_json::array();
    for (const Block& b : blocks) list.push_back(b.toJson());
    return list;
}

BlockChange::DroppedClaim droppedClaimFromJson(const ordered_json& value) {
    Json::asObject(value, "a dropped claim");
    return {Json::requiredInt(value, "at"), Claim::fromJson(Json::required(value, "claim"))};
}

}  // namespace

ordered_json BlockChange::toJson() const {
    ordered_json out = ordered_json::object();
    out["at"] = at;
    out["removed"] = blockList(removed);
    out["added"] = added;
    if (!droppedClaims.empty()) {
        ordered_json list = ordered_json::array();
        for (const DroppedClaim& d : droppedClaims) {
            ordered_json entry = ordered_json::object();
            entry["at"] = d.at;
            entry["claim"] = d.claim.toJson();
            list.push_back(std::move(entry));
        }
        out["droppedClaims"] = std::move(list);
    }
    if (!placed.empty()) out["placed"] = blockList(placed);
    return out;
}

BlockChange BlockChange::fromJson(const ordered_json& value) {
    Json::asObject(value, "a block change");
    BlockChange change{Json::requiredInt(value, "at"), Json::list(Json::requiredArray(value, "removed"), Block::fromJson),
                       Json::stringList(Json::requiredArray(value, "added"), "\"added\""), {}, {}};
    if (const ordered_json* dropped = Json::optionalArray(value, "droppedClaims"))
        change.droppedClaims = Json::list(*dropped, droppedClaimFromJson);
    if (const ordered_json* placed = Json::optionalArray(value, "placed"))
        change.placed = Json::list(*placed, Block::fromJson);
    return change;
}

}  // namespace nivlet
