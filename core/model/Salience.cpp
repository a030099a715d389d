/*
 * Converts a salience record and its takeaways to and from JSON. Optional fields without a value
 * are left out when writing, so an empty takeaways list, which counts as a summary, stays distinct
 * from none at all.
 */
#include "model/Salience.h"

namespace nivlet {

ordered_json Salience::Takeaway::toJson() const {
    ordered_json out = ordered_json::object();
    out["text"] = text;
    out["evidence"] = evidence;
    return out;
}

Salience::Takeaway Salience::Takeaway::fromJson(const ordered_json& value) {
    Json::asObject(value, "a takeaway");
    return Takeaway{Json::requiredString(value, "text"), Json::requiredString(value, "evidence")};
}

ordered_json Salience::toJson() const {
    ordered_json out = ordered_json::object();
    if (gist) out["gist"] = *gist;
    if (takeaways) {
        ordered_json list = ordered_json::array();
        for (const auto& t : *takeaways) list.push_back(t.toJson());
        out["takeaways"] = std::move(list);
    }
    if (formatsAsked) out["formatsAsked"] = *formatsAsked;
    out["model"] = model;
    out["contentHash"] = contentHash;
    return out;
}

Salience Salience::fromJson(const ordered_json& value) {
    Json::asObject(value, "a salience record");
    // The constructor has no parameter for the asked formats, so they are filled in afterwards, as
    // are the takeaways once their list is decoded.
    Salience s(Json::optionalString(value, "gist"), std::nullopt, Json::requiredString(value, "model"),
               Json::requiredString(value, "contentHash"));
    if (const auto* list = Json::optionalArray(value, "takeaways")) s.takeaways = Json::list(*list, Takeaway::fromJson);
    if (const auto* list = Json::optionalArray(value, "formatsAsked")) {
        // The set drops repeated names and sorts the rest: "b", "a", "b" is held, and written
        // again, as "a", "b".
        const auto names = Json::stringList(*list, "\"formatsAsked\"");
        s.formatsAsked = std::set<std::string>(names.begin(), names.end());
    }
    return s;
}

}  // namespace nivlet
