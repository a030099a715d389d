#pragma once

// Value semantics of plain records. A record lists its fields once, in declared order, in
// `fields()` (a std::tie); equality and hashing are derived from that list here, so adding a
// field to the list is the only step. Text compares by canonical equivalence and hashes to
// agree with it; optionals compare presence first; lists element by element; variants by
// case, then value; doubles numerically; sets of texts as sets of canonical texts.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Text.h"

namespace nivlet::Record {

template <class T>
concept HasFields = requires(const T& value) { value.fields(); };

namespace detail {
// std::optional, or a type that reads as one (a present value behind `*`).
template <class T>
concept OptionalLike = requires(const T& value) {
    { value.has_value() } -> std::convertible_to<bool>;
    *value;
};
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T> struct IsVariant : std::false_type {};
template <class... T> struct IsVariant<std::variant<T...>> : std::true_type {};
template <class T> struct IsTuple : std::false_type {};
template <class... T> struct IsTuple<std::tuple<T...>> : std::true_type {};
template <class T> struct IsSet : std::false_type {};
template <class T, class C, class A> struct IsSet<std::set<T, C, A>> : std::true_type {};

inline void mix(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

// A set of texts as canonical equivalence sees it: its members in NFC, sorted, each once.
template <class Set>
std::vector<std::string> canonicalMembers(const Set& set) {
    std::vector<std::string> members;
    members.reserve(set.size());
    for (const std::string& member : set) members.push_back(Text::nfc(member));
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    return members;
}
template <class T> inline constexpr bool isTextSet = false;
template <class C, class A> inline constexpr bool isTextSet<std::set<std::string, C, A>> = true;
}  // namespace detail

template <class T>
bool same(const T& a, const T& b) {
    if constexpr (std::is_same_v<T, std::string>) {
        return Text::canonicallyEqual(a, b);
    } else if constexpr (detail::isTextSet<T>) {
        return detail::canonicalMembers(a) == detail::canonicalMembers(b);
    } else if constexpr (HasFields<T>) {
        return same(a.fields(), b.fields());
    } else if constexpr (detail::OptionalLike<T>) {
        return a.has_value() == b.has_value() && (!a || same(*a, *b));
    } else if constexpr (detail::IsVector<T>::value) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same(a[i], b[i])) return false;
        return true;
    } else if constexpr (detail::IsVariant<T>::value) {
        if (a.index() != b.index()) return false;
        return std::visit(
            [&b](const auto& x) {
                using X = std::decay_t<decltype(x)>;
                return same(x, std::get<X>(b));
            },
            a);
    } else if constexpr (detail::IsTuple<T>::value) {
        return std::apply(
            [&b](const auto&... xs) {
                return std::apply([&](const auto&... ys) { return (same(xs, ys) && ...); }, b);
            },
            a);
    } else {
        return a == b;
    }
}

template <class T>
void feed(std::size_t& seed, const T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        detail::mix(seed, Text::canonicalHash(value));
    } else if constexpr (detail::isTextSet<T>) {
        feed(seed, detail::canonicalMembers(value));
    } else if constexpr (HasFields<T>) {
        feed(seed, value.fields());
    } else if constexpr (detail::OptionalLike<T>) {
        detail::mix(seed, value.has_value());
        if (value) feed(seed, *value);
    } else if constexpr (detail::IsVector<T>::value) {
        detail::mix(seed, value.size());
        for (const auto& element : value) feed(seed, element);
    } else if constexpr (detail::IsSet<T>::value) {
        detail::mix(seed, value.size());
        for (const auto& element : value) feed(seed, element);  // sorted, so order-free
    } else if constexpr (detail::IsVariant<T>::value) {
        detail::mix(seed, value.index());
        std::visit([&seed](const auto& x) { feed(seed, x); }, value);
    } else if constexpr (detail::IsTuple<T>::value) {
        std::apply([&seed](const auto&... xs) { (feed(seed, xs), ...); }, value);
    } else if constexpr (std::is_enum_v<T>) {
        detail::mix(seed, static_cast<std::size_t>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        detail::mix(seed, std::hash<T>{}(value == 0 ? T(0) : value));  // -0 equals 0
    } else {
        detail::mix(seed, std::hash<T>{}(value));
    }
}

template <class T>
std::size_t hash(const T& value) {
    std::size_t seed = 0;
    feed(seed, value);
    return seed;
}

}  // namespace nivlet::Record

template <nivlet::Record::HasFields T>
struct std::hash<T> {
    std::size_t operator()(const T& value) const { return nivlet::Record::hash(value); }
};
