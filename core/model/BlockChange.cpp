#include "model/BlockChange.h"

namespace nivlet {

ordered_json BlockChange::toJson() const {
    ordered_json out = ordered_json::object();
    out["at"] = at;
    ordered_json list = ordered_json::array();
    for (const Block& b : removed) list.push_back(b.toJson());
    out["removed"] = std::move(list);
    out["added"] = added;
    return out;
}

BlockChange BlockChange::fromJson(const ordered_json& value) {
    Json::asObject(value, "a block change");
    return BlockChange{Json::requiredInt(value, "at"), Json::list(Json::requiredArray(value, "removed"), Block::fromJson),
                       Json::stringList(Json::requiredArray(value, "added"), "\"added\"")};
}

}  // namespace nivlet
