/*
 * Stores an image reference as a JSON object and reads it back under the same four keys, leaving
 * out the key of an absent optional.
 */
#include "model/ImageAsset.h"

#include <cmath>

namespace nivlet {

ordered_json ImageAsset::toJson() const {
    ordered_json out = ordered_json::object();
    // Written even when empty, because fromJson requires this key.
    out["source"] = source;
    if (file) out["file"] = *file;
    if (width && std::isfinite(*width)) out["width"] = *width;
    if (height && std::isfinite(*height)) out["height"] = *height;
    return out;
}

ImageAsset ImageAsset::fromJson(const ordered_json& value) {
    Json::asObject(value, "an image asset");
    // Width must precede height as in the constructor: both are optional doubles, so a swap would
    // still compile.
    return ImageAsset(Json::requiredString(value, "source"), Json::optionalString(value, "file"),
                      Json::optionalDouble(value, "width"), Json::optionalDouble(value, "height"));
}

}  // namespace nivlet
