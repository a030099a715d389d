#pragma once

// The JSON forms of enumerations.
//
// A plain enumeration is its string value. Specialise `EnumNames<E>` with the values in case
// order; `rawValue`, `enumFromRaw` and `allCases` follow.
//
// An enumeration with associated values is an object with exactly one key, the case name,
// whose value is an object of the labelled values ("_0" for an unlabelled one, {} for a case
// without values). Reading ignores keys that are not case names and fails with "Invalid number
// of keys found, expected one." unless exactly one key is a case name.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>

#include "platform/Json.h"
#include "platform/Record.h"
#include "platform/StringCopyWarnings.h"

namespace nivlet {

template <class E>
struct EnumNames;  // static constexpr std::array<std::string_view, N> names{...};

template <class E>
concept NamedEnum = requires { EnumNames<E>::names; };

template <NamedEnum E>
constexpr std::string_view rawValue(E value) {
    return EnumNames<E>::names[static_cast<std::size_t>(value)];
}

// The case whose string value is exactly `raw` (case-sensitive); nothing for any other string.
template <NamedEnum E>
constexpr std::optional<E> enumFromRaw(std::string_view raw) {
    const auto& names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == raw) return static_cast<E>(i);
    return std::nullopt;
}

template <NamedEnum E>
constexpr auto allCases() {
    std::array<E, EnumNames<E>::names.size()> cases{};
    for (std::size_t i = 0; i < cases.size(); ++i) cases[i] = static_cast<E>(i);
    return cases;
}

namespace Json {

// A plain enumeration read strictly: a string that is one of the case values.
template <NamedEnum E>
E asEnum(const ordered_json& value, std::string_view what) {
    const std::string raw = asString(value, what);
    if (auto e = enumFromRaw<E>(raw)) return *e;
    throw DecodingError("Cannot initialize " + std::string(what) + " from invalid String value " + raw);
}

template <NamedEnum E>
E requiredEnum(const ordered_json& object, std::string_view key) {
    NIVLET_IGNORE_STRING_COPY_WARNINGS
    return asEnum<E>(required(object, key), "\"" + std::string(key) + "\"");
    NIVLET_RESTORE_WARNINGS
}

template <NamedEnum E>
std::optional<E> optionalEnum(const ordered_json& object, std::string_view key) {
    const ordered_json* value = optional(object, key);
    if (!value) return std::nullopt;
    return asEnum<E>(*value, "\"" + std::string(key) + "\"");
}

}  // namespace Json

// An enumeration with associated values: one struct per case, held in a variant. Derive and
// inherit the constructors (`using TaggedUnion::TaggedUnion;`); equality and hashing compare the
// case, then its values (platform/Record.h).
template <class... Cases>
struct TaggedUnion {
    using Value = std::variant<Cases...>;
    Value value;

    TaggedUnion() = default;
    template <class Case>
        requires(std::is_same_v<std::decay_t<Case>, Cases> || ...)
    TaggedUnion(Case c) : value(std::move(c)) {}

    template <class Case>
    bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case>
    const Case* as() const { return std::get_if<Case>(&value); }
    std::size_t index() const { return value.index(); }

    auto fields() const { return std::tie(value); }
};

// A case without values.
struct NoValues {
    auto fields() const { return std::tuple<>(); }
};

namespace EnumCoder {

inline constexpr std::string_view badKeys = "Invalid number of keys found, expected one.";

// {"case": values}
ordered_json encode(std::string_view caseName, ordered_json values = ordered_json::object());

// {"case": {"_0": value}}
ordered_json encodeUnlabelled(std::string_view caseName, ordered_json value);

struct Case {
    std::size_t index;             // position of the case name in the list given to decode
    const ordered_json& values;    // the case's object
};

// Finds the one case key of `value` among `caseNames`.
Case decode(const ordered_json& value, std::initializer_list<std::string_view> caseNames);

template <std::size_t N>
Case decode(const ordered_json& value, const std::array<std::string_view, N>& caseNames);

Case decodeAmong(const ordered_json& value, const std::string_view* names, std::size_t count);

template <std::size_t N>
Case decode(const ordered_json& value, const std::array<std::string_view, N>& caseNames) {
    return decodeAmong(value, caseNames.data(), N);
}

inline Case decode(const ordered_json& value, std::initializer_list<std::string_view> caseNames) {
    return decodeAmong(value, caseNames.begin(), caseNames.size());
}

// The unlabelled value "_0" of a case.
inline const ordered_json& unlabelled(const Case& c) { return Json::required(c.values, "_0"); }

}  // namespace EnumCoder
}  // namespace nivlet
