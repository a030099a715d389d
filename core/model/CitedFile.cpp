#include "model/CitedFile.h"

namespace nivlet {

ordered_json CitedFile::toJson() const {
    ordered_json out = ordered_json::object();
    out["record"] = record.toJson();
    out["lines"] = lines;
    out["places"] = places;
    if (original) out["original"] = *original;
    return out;
}

CitedFile CitedFile::fromJson(const ordered_json& value) {
    Json::asObject(value, "a cited file");
    return CitedFile(SourceRecord::fromJson(Json::required(value, "record")),
                     Json::stringList(Json::requiredArray(value, "lines"), "\"lines\""),
                     Json::requiredInt(value, "places"), Json::optionalString(value, "original"));
}

}  // namespace nivlet
