/*
 * Converts cited line ranges to labels and to and from JSON, maps search scopes to and from their
 * raw names, and judges from the first hit whether a search missed.
 */
#include "library/PassageRecords.h"

#include <cmath>

#include "platform/Error.h"

namespace nivlet {

std::string FolderLines::label() const {
    std::string out = path + ":" + std::to_string(from);
    if (to != from) out += "-" + std::to_string(to);
    return out;
}

ordered_json FolderLines::toJson() const {
    ordered_json out = ordered_json::object();
    out["folder"] = folder;
    out["path"] = path;
    out["from"] = from;
    out["to"] = to;
    return out;
}

FolderLines FolderLines::fromJson(const ordered_json& value) {
    const ordered_json& object = Json::asObject(value, "folder lines");
    return FolderLines(Json::requiredString(object, "folder"), Json::requiredString(object, "path"),
                       Json::requiredInt(object, "from"), Json::requiredInt(object, "to"));
}

namespace PassageSearch {

// Whatever is not `library` comes out as "read", so a third scope needs its own case here and an
// entry in `allScopes` for `scope` to find it.
std::string_view rawValue(Scope scope) { return scope == Scope::library ? "library" : "read"; }
std::string_view title(Scope scope) { return scope == Scope::library ? "All" : "Read"; }

std::optional<Scope> scope(std::string_view raw) {
    for (Scope s : allScopes)
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

}  // namespace PassageSearch

bool PassageResult::isMiss() const {
    if (hits.empty()) return true;
    // A date-only query has no words to match: any hit is close.
    if (query.terms.empty() && query.phrases.empty()) return false;
    const double first = hits.front().match;
    // NaN < 0.5 is false, so without its own test a NaN share would count as close; a share of
    // exactly 0.5 is close.
    return std::isnan(first) || first < 0.5;
}

}  // namespace nivlet
