/*
 * Writes a run to JSON and reads it back; the marks go out as their raw integer, unnamed bits
 * included, and the url only when set.
 */
#include "model/Run.h"

namespace nivlet {

ordered_json Run::toJson() const {
    ordered_json out = ordered_json::object();
    out["text"] = text;
    out["marks"] = marks.rawValue;
    if (url) out["url"] = *url;
    return out;
}

Run Run::fromJson(const ordered_json& value) {
    Json::asObject(value, "a run");
    return Run(Json::requiredString(value, "text"), Marks(Json::requiredInt(value, "marks")),
               Json::optionalString(value, "url"));
}

}  // namespace nivlet
