#include "platform/EnumCoder.h"

namespace nivlet::EnumCoder {

ordered_json encode(std::string_view caseName, ordered_json values) {
    ordered_json out = ordered_json::object();
    out[std::string(caseName)] = std::move(values);
    return out;
}

ordered_json encodeUnlabelled(std::string_view caseName, ordered_json value) {
    ordered_json values = ordered_json::object();
    values["_0"] = std::move(value);
    return encode(caseName, std::move(values));
}

Case decodeAmong(const ordered_json& value, const std::string_view* names, std::size_t count) {
    if (!value.is_object()) throw DecodingError("Expected to decode a dictionary but found another type.");
    const ordered_json* found = nullptr;
    std::size_t index = 0;
    for (std::size_t i = 0; i < count; ++i) {
        auto it = value.find(names[i]);
        if (it == value.end()) continue;
        if (found) throw DecodingError(std::string(badKeys));
        found = &*it;
        index = i;
    }
    if (!found) throw DecodingError(std::string(badKeys));
    if (!found->is_object())
        throw DecodingError("Expected to decode a dictionary for \"" + std::string(names[index]) +
                            "\" but found another type.");
    return Case{index, *found};
}

}  // namespace nivlet::EnumCoder
