#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Error.h"
#include "platform/UUID.h"

namespace nivlet {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

namespace Json {

// Deepest nesting of arrays and objects accepted from outside.
inline constexpr std::size_t maxDepth = 512;

// How much tree outside text may cost. The tree is built while it is parsed and the parse
// stops as soon as the tree's estimated size passes `perByte` times the text's length plus
// `slack`: text that only a tree many times its size can hold (a long run of "[]," or of
// "0,") is refused after a few of its bytes, whatever its length.
struct Bounds {
    std::size_t depth = maxDepth;
    std::size_t perByte = 2;
    std::size_t slack = 1u << 20;
    bool objectOnly = false;  // refuse at its first byte a text whose top level is no object
};

// Parses outside JSON: valid UTF-8, nothing after the value but white space (a NUL byte
// included), nested at most `bounds.depth` deep, its tree within `bounds`. Returns nothing
// when the text is not such JSON.
std::optional<json> parse(std::string_view text, const Bounds& bounds = {});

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
// An integer, also when written with a fraction of zero ("7.0"); anything else, or outside
// the 64-bit range, is a DecodingError.
std::int64_t asInt(const ordered_json& value, std::string_view what);
bool asBool(const ordered_json& value, std::string_view what);

// Stored records: parses JSON keeping the keys in the order written (the checks of `parse`,
// with no bound on the tree).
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

}  // namespace nivlet
