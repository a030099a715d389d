#include "model/Revision.h"

namespace nivlet {

std::set<std::string> Revision::added() const {
    std::set<std::string> ids;
    for (const BlockChange& c : changes) ids.insert(c.added.begin(), c.added.end());
    return ids;
}

ordered_json Revision::toJson() const {
    ordered_json out = ordered_json::object();
    ordered_json list = ordered_json::array();
    for (const BlockChange& c : changes) list.push_back(c.toJson());
    out["changes"] = std::move(list);
    out["at"] = Json::finite(at, "\"at\"");
    return out;
}

Revision Revision::fromJson(const ordered_json& value) {
    Json::asObject(value, "a revision");
    return Revision{Json::list(Json::requiredArray(value, "changes"), BlockChange::fromJson),
                    Json::requiredDouble(value, "at")};
}

}  // namespace nivlet
