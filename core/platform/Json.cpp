/*
 * Parses JSON text under limits, writes it back, and reads typed values out of parsed records.
 * Both parsers check the raw bytes and then let nlohmann's event parser drive a builder that
 * charges each value before it passes it on to the library's own tree builder. The record readers
 * are layered: a key is looked up first, then its value goes through the converter for its type,
 * so a wrong type gives the same DecodingError whether the key was required or optional.
 */
#include "platform/Json.h"

#include <cmath>
#include <cstdint>

#include "platform/JsonCost.h"
#include "platform/Text.h"

namespace nivlet::Json {

namespace {

// Builds the tree of a parse while it is read, charging each value what it costs in memory
// (JsonCost.h), and stops the parse once the charge passes the budget or the nesting the depth.
template <typename J>
class BoundedTree {
public:
    using string_t = typename J::string_t;
    using binary_t = typename J::binary_t;

    // With exceptions off, a syntax error comes back as false from the parse instead of being
    // thrown.
    BoundedTree(J& root, const Bounds& bounds, std::size_t budget)
        : dom_(root, /*allow_exceptions=*/false), bounds_(bounds), budget_(budget) {}

    // The charge stands before the && in each handler, so a value that breaks a limit never
    // reaches the tree.
    bool null() { return value(0) && dom_.null(); }
    bool boolean(bool v) { return value(0) && dom_.boolean(v); }
    bool number_integer(typename J::number_integer_t v) { return value(0) && dom_.number_integer(v); }
    bool number_unsigned(typename J::number_unsigned_t v) { return value(0) && dom_.number_unsigned(v); }
    bool number_float(typename J::number_float_t v, const string_t& s) { return value(0) && dom_.number_float(v, s); }
    // Text of up to 15 bytes adds nothing for the heap; 16 bytes add 33.
    bool string(string_t& v) { return value(Cost::string + Cost::heapText(v.size())) && dom_.string(v); }
    bool binary(binary_t&) { return false; }  // JSON text has none
    bool start_object(std::size_t n) { return open(Cost::container) && dom_.start_object(n); }
    // A key pays for its map node only; the value after it is charged by its own event.
    bool key(string_t& k) { return charge(Cost::member + Cost::heapText(k.size())) && dom_.key(k); }
    bool end_object() { return close() && dom_.end_object(); }
    bool start_array(std::size_t n) {
        if (bounds_.objectOnly && depth_ == 0) return false;
        return open(Cost::container) && dom_.start_array(n);
    }
    bool end_array() { return close() && dom_.end_array(); }
    template <class Exception>
    bool parse_error(std::size_t at, const std::string& token, const Exception& error) {
        return dom_.parse_error(at, token, error);
    }

private:
    // The charge only grows, as closing a container gives nothing back. Against a budget of
    // SIZE_MAX the comparison cannot fail.
    bool charge(std::size_t cost) {
        used_ += cost;
        return used_ <= budget_;
    }
    bool value(std::size_t extra) {
        if (bounds_.objectOnly && depth_ == 0) return false;
        return charge(Cost::value + extra);
    }
    bool open(std::size_t extra) {
        // Tested before counting: at a depth of 512, 512 containers may be open at once and the
        // next is refused.
        if (depth_ >= bounds_.depth) return false;
        ++depth_;
        return charge(Cost::value + extra);
    }
    bool close() {
        --depth_;
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<J> dom_;
    // Held by reference, so the bounds have to outlive the parse.
    const Bounds& bounds_;
    std::size_t budget_;
    std::size_t used_ = 0;
    std::size_t depth_ = 0;
};

template <typename J>
std::optional<J> parseBounded(std::string_view text, const Bounds& bounds, std::size_t budget) {
    // JSON text never holds a NUL byte, and nlohmann's reader would take one as the end.
    if (text.find('\0') != std::string_view::npos || !Text::isValidUTF8(text)) return std::nullopt;
    J root;
    BoundedTree<J> builder(root, bounds, budget);
    // A handler that returns false ends the parse just as a syntax error does, and the partly
    // built root is dropped.
    if (!J::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, /*strict=*/true)) {
        return std::nullopt;
    }
    return root;
}

}  // namespace

std::optional<json> parse(std::string_view text, const Bounds& bounds) {
    // A text of 1,000 bytes under the default bounds gets 1,048,576 + 2,000 = 1,050,576.
    const std::size_t budget = bounds.slack + bounds.perByte * text.size();
    return parseBounded<json>(text, bounds, budget);
}

// Both tree types throw the same nlohmann exception base, so one handler serves them; other
// exceptions, such as a failed allocation, pass through.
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

// Never returns, which is why callers go on to convert the value without an else.
[[noreturn]] static void wrongType(std::string_view what, const char* expected) {
    throw DecodingError("Expected to decode " + std::string(expected) + " for " + std::string(what) +
                        " but found another type.");
}

// A missing key and a null both give nullptr, but an `object` that is no object throws even here.
// The pointer leads into `object`, whose members nlohmann keeps in a vector, so adding a key may
// invalidate it.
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

// Integers are accepted too; beyond 2^53 in magnitude they may be rounded.
double asDouble(const ordered_json& value, std::string_view what) {
    if (!value.is_number()) wrongType(what, "a number");
    return value.get<double>();
}

std::int64_t asInt(const ordered_json& value, std::string_view what) {
    if (value.is_number_float()) {
        // 2^63 is the first double past the range; every double below it in magnitude that
        // has no fraction is an int64.
        const double number = value.get<double>();
        // The comparison is negated so that a NaN, for which it is false, is refused as well. 7.0
        // passes and gives 7; 7.5 is truncated to 7, differs and is refused.
        if (!(std::fabs(number) < 0x1p63) || std::trunc(number) != number) wrongType(what, "an integer");
        return static_cast<std::int64_t>(number);
    }
    // Has to come before the integer test, which nlohmann also answers with true for unsigned
    // values: 9223372036854775808 would get past it and not fit the result.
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

// Only a missing or null value gives nothing; one of the wrong type still throws, here and in the
// other optional readers.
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
    // SIZE_MAX lifts the limit on the tree's cost, while the default nesting depth still holds.
    return parseBounded<ordered_json>(text, Bounds{}, SIZE_MAX);
}

// Hands back the reference it was given, so the result lives only as long as the caller's value.
const ordered_json& asArray(const ordered_json& value, std::string_view what) {
    if (!value.is_array()) wrongType(what, "an array");
    return value;
}

const ordered_json& asObject(const ordered_json& value, std::string_view what) {
    if (!value.is_object()) wrongType(what, "a dictionary");
    return value;
}

const ordered_json& requiredArray(const ordered_json& o, std::string_view k) { return asArray(required(o, k), describe(k)); }

// An empty array gives a pointer to it, which keeps it apart from a missing one.
const ordered_json* optionalArray(const ordered_json& o, std::string_view k) {
    const ordered_json* v = optional(o, k);
    return v ? &asArray(*v, describe(k)) : nullptr;
}

UUID asUUID(const ordered_json& value, std::string_view what) {
    // A value that is no string fails here with the wrong-type message; the message below is for
    // strings that do not parse.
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
    // Checked first because nlohmann iterates other values too: an object would yield its members'
    // values, and a null would pass for an empty list.
    asArray(array, what);
    return list(array, [&](const ordered_json& e) { return asString(e, what); });
}

// Returns its argument unchanged, so the check can wrap a number right where it is stored; NaN and
// both infinities throw.
double finite(double value, std::string_view what) {
    if (!std::isfinite(value)) throw EncodingError("Unable to encode " + std::string(what) + ": it is not a finite number.");
    return value;
}

}  // namespace nivlet::Json
