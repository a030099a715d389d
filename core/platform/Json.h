#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Error.h"
#include "platform/Uuid.h"

namespace nivlet {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

namespace Json {

// Deepest nesting of arrays and objects accepted from outside. nlohmann's parser
// is recursive, so deeper input is refused before it is parsed.
inline constexpr std::size_t maxDepth = 512;

// True when `text` never nests arrays and objects deeper than `limit`; a linear scan
// that skips string contents, so it is safe on any input.
bool nestingWithin(std::string_view text, std::size_t limit = maxDepth);

// Parses outside JSON: valid UTF-8, at most `maxDepth` deep, nothing after the value.
// Returns nothing when the text is not such JSON.
std::optional<json> parse(std::string_view text);

// Compact JSON with "/" left unescaped; "{}" when the value cannot be written
// (a string that is not valid UTF-8).
std::string write(const json& value);
std::string write(const ordered_json& value);

// Strict readers of stored records: a missing or null required key, or a value of the
// wrong type, is a DecodingError naming the key.
const ordered_json& required(const ordered_json& object, std::string_view key);
const ordered_json* optional(const ordered_json& object, std::string_view key);

std::string requiredString(const ordered_json& object, std::string_view key);
std::optional<std::string> optionalString(const ordered_json& object, std::string_view key);
double requiredDouble(const ordered_json& object, std::string_view key);
std::optional<double> optionalDouble(const ordered_json& object, std::string_view key);
std::int64_t requiredInt(const ordered_json& object, std::string_view key);
std::optional<std::int64_t> optionalInt(const ordered_json& object, std::string_view key);
bool requiredBool(const ordered_json& object, std::string_view key);
std::optional<bool> optionalBool(const ordered_json& object, std::string_view key);

std::string asString(const ordered_json& value, std::string_view what);
double asDouble(const ordered_json& value, std::string_view what);
std::int64_t asInt(const ordered_json& value, std::string_view what);
bool asBool(const ordered_json& value, std::string_view what);

// Stored records: parses JSON keeping the keys in the order written (same checks as `parse`).
std::optional<ordered_json> parseOrdered(std::string_view text);

const ordered_json& asArray(const ordered_json& value, std::string_view what);
const ordered_json& asObject(const ordered_json& value, std::string_view what);
const ordered_json& requiredArray(const ordered_json& object, std::string_view key);
const ordered_json* optionalArray(const ordered_json& object, std::string_view key);

// A UUID string in either case; anything else is a DecodingError.
UUID asUUID(const ordered_json& value, std::string_view what);
UUID requiredUUID(const ordered_json& object, std::string_view key);
std::optional<UUID> optionalUUID(const ordered_json& object, std::string_view key);

// Reads every element of an array with `read(element)`.
template <class Read>
auto list(const ordered_json& array, Read read) {
    std::vector<decltype(read(array))> out;
    out.reserve(array.size());
    for (const auto& element : array) out.push_back(read(element));
    return out;
}

// A list of strings.
std::vector<std::string> stringList(const ordered_json& array, std::string_view what);

// JSON has no non-finite numbers (nlohmann would write them as null): a required number that
// is not finite cannot be written.
double finite(double value, std::string_view what);

}  // namespace Json

// A value that has no JSON form (a floating-point field that is not finite).
class EncodingError : public Error {
public:
    using Error::Error;
};

namespace Json {

}  // namespace Json
}  // namespace nivlet
