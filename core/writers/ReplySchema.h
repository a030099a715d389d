#pragma once

#include <string>
#include <vector>

#include "platform/Json.h"

// Pieces of the JSON schemas that shape a model's structured reply. Every object is closed (no
// property beyond those named) because the back-ends' strict modes refuse an open one, and the
// reply decoders read exactly the properties named here.
namespace nivlet::ReplySchema {

inline json string() { return json{{"type", "string"}}; }

inline json boolean() { return json{{"type", "boolean"}}; }

// A string that is one of `values`.
inline json oneOf(std::vector<std::string> values) { return json{{"type", "string"}, {"enum", std::move(values)}}; }

inline json arrayOf(json items) { return json{{"type", "array"}, {"items", std::move(items)}}; }

inline json object(json properties, std::vector<std::string> required) {
    return json{{"type", "object"},
                {"additionalProperties", false},
                {"required", std::move(required)},
                {"properties", std::move(properties)}};
}

}  // namespace nivlet::ReplySchema
