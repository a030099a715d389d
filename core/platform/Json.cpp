#include "platform/Json.h"

#include <cmath>

#include "platform/Text.h"

namespace nivlet::Json {

bool nestingWithin(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            if (++depth > limit) return false;
            break;
        case ']':
        case '}':
            if (depth > 0) --depth;
            break;
        default: break;
        }
    }
    return true;
}

std::optional<json> parse(std::string_view text) {
    if (!Text::isValidUtf8(text) || !nestingWithin(text)) return std::nullopt;
    json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

template <typename J>
static std::string writeAny(const J& value) {
    try {
        return value.dump();
    } catch (const nlohmann::json::exception&) {
        return "{}";
    }
}

std::string write(const json& value) { return writeAny(value); }
std::string write(const ordered_json& value) { return writeAny(value); }

static std::string describe(std::string_view key) { return "\"" + std::string(key) + "\""; }

[[noreturn]] static void wrongType(std::string_view what, const char* expected) {
    throw DecodingError("Expected to decode " + std::string(expected) + " for " + std::string(what) +
                        " but found another type.");
}

const ordered_json* optional(const ordered_json& object, std::string_view key) {
    if (!object.is_object()) wrongType("the record", "an object");
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

const ordered_json& required(const ordered_json& object, std::string_view key) {
    const ordered_json* value = optional(object, key);
    if (!value) throw DecodingError("No value associated with key " + describe(key) + ".");
    return *value;
}

std::string asString(const ordered_json& value, std::string_view what) {
    if (!value.is_string()) wrongType(what, "a string");
    return value.get<std::string>();
}

double asDouble(const ordered_json& value, std::string_view what) {
    if (!value.is_number()) wrongType(what, "a number");
    return value.get<double>();
}

std::int64_t asInt(const ordered_json& value, std::string_view what) {
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) wrongType(what, "an integer");
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    if (!value.is_number_integer()) wrongType(what, "an integer");
    return value.get<std::int64_t>();
}

bool asBool(const ordered_json& value, std::string_view what) {
    if (!value.is_boolean()) wrongType(what, "a boolean");
    return value.get<bool>();
}

std::string requiredString(const ordered_json& o, std::string_view k) { return asString(required(o, k), describe(k)); }
double requiredDouble(const ordered_json& o, std::string_view k) { return asDouble(required(o, k), describe(k)); }
std::int64_t requiredInt(const ordered_json& o, std::string_view k) { return asInt(required(o, k), describe(k)); }
bool requiredBool(const ordered_json& o, std::string_view k) { return asBool(required(o, k), describe(k)); }

std::optional<std::string> optionalString(const ordered_json& o, std::string_view k) {
    const ordered_json* v = optional(o, k);
    return v ? std::optional(asString(*v, describe(k))) : std::nullopt;
}
std::optional<double> optionalDouble(const ordered_json& o, std::string_view k) {
    const ordered_json* v = optional(o, k);
    return v ? std::optional(asDouble(*v, describe(k))) : std::nullopt;
}
std::optional<std::int64_t> optionalInt(const ordered_json& o, std::string_view k) {
    const ordered_json* v = optional(o, k);
    return v ? std::optional(asInt(*v, describe(k))) : std::nullopt;
}
std::optional<bool> optionalBool(const ordered_json& o, std::string_view k) {
    const ordered_json* v = optional(o, k);
    return v ? std::optional(asBool(*v, describe(k))) : std::nullopt;
}

std::optional<ordered_json> parseOrdered(std::string_view text) {
    if (!Text::isValidUtf8(text) || !nestingWithin(text)) return std::nullopt;
    ordered_json value = ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

const ordered_json& asArray(const ordered_json& value, std::string_view what) {
    if (!value.is_array()) wrongType(what, "an array");
    return value;
}

const ordered_json& asObject(const ordered_json& value, std::string_view what) {
    if (!value.is_object()) wrongType(what, "a dictionary");
    return value;
}

const ordered_json& requiredArray(const ordered_json& o, std::string_view k) { return asArray(required(o, k), describe(k)); }

const ordered_json* optionalArray(const ordered_json& o, std::string_view k) {
    const ordered_json* v = optional(o, k);
    return v ? &asArray(*v, describe(k)) : nullptr;
}

UUID asUUID(const ordered_json& value, std::string_view what) {
    const std::string text = asString(value, what);
    if (auto id = UUID::parse(text)) return *id;
    throw DecodingError("Attempted to decode UUID from invalid UUID string for " + std::string(what) + ".");
}

UUID requiredUUID(const ordered_json& o, std::string_view k) { return asUUID(required(o, k), describe(k)); }

std::optional<UUID> optionalUUID(const ordered_json& o, std::string_view k) {
    const ordered_json* v = optional(o, k);
    return v ? std::optional(asUUID(*v, describe(k))) : std::nullopt;
}

std::vector<std::string> stringList(const ordered_json& array, std::string_view what) {
    asArray(array, what);
    return list(array, [&](const ordered_json& e) { return asString(e, what); });
}

double finite(double value, std::string_view what) {
    if (!std::isfinite(value)) throw EncodingError("Unable to encode " + std::string(what) + ": it is not a finite number.");
    return value;
}

}  // namespace nivlet::Json
