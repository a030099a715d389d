/*
 * Converts a document's source to and from JSON, leaving out absent details, so that an unset
 * `partial` stays distinct from a stored false although isPartial() treats both alike.
 */
#include "model/Source.h"

#include "platform/URL.h"

namespace nivlet {

ordered_json Source::toJson() const {
    ordered_json out = ordered_json::object();
    out["kind"] = rawValue(kind);
    if (app) out["app"] = *app;
    if (url) out["url"] = *url;
    if (partial) out["partial"] = *partial;
    if (record) out["record"] = record->toJson();
    return out;
}

Source Source::fromJson(const ordered_json& value) {
    Json::asObject(value, "a source");
    Source source(Json::requiredEnum<Kind>(value, "kind"), Json::optionalString(value, "app"),
                  Json::optionalString(value, "url"), Json::optionalBool(value, "partial"));
    // A missing URL is accepted, but one that is present and malformed rejects the whole source.
    if (source.url && !URL::isValid(*source.url)) throw DecodingError("Invalid URL string.");
    if (const auto* r = Json::optional(value, "record")) source.record = SourceRecord::fromJson(*r);
    return source;
}

}  // namespace nivlet
