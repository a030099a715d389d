#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

namespace nivlet {

// The inline styles of a run: a set of bit flags. Set operations work on the whole integer, so
// bits beyond the five named ones are kept as they are.
struct Marks {
    std::int64_t rawValue = 0;

    constexpr Marks() = default;
    constexpr explicit Marks(std::int64_t raw) : rawValue(raw) {}
    constexpr Marks(std::initializer_list<Marks> members) {
        for (Marks m : members) rawValue |= m.rawValue;
    }

    static const Marks emphasis;
    static const Marks strong;
    static const Marks code;
    static const Marks link;
    static const Marks strike;

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(Marks m) const { return (rawValue & m.rawValue) == m.rawValue; }
    constexpr Marks unionWith(Marks m) const { return Marks(rawValue | m.rawValue); }
    constexpr Marks intersection(Marks m) const { return Marks(rawValue & m.rawValue); }
    constexpr Marks subtracting(Marks m) const { return Marks(rawValue & ~m.rawValue); }
    constexpr void insert(Marks m) { rawValue |= m.rawValue; }
    constexpr void remove(Marks m) { rawValue &= ~m.rawValue; }

    constexpr Marks operator|(Marks m) const { return unionWith(m); }
    constexpr Marks operator&(Marks m) const { return intersection(m); }
    constexpr bool operator==(const Marks&) const = default;
};

inline constexpr Marks Marks::emphasis(1);
inline constexpr Marks Marks::strong(2);
inline constexpr Marks Marks::code(4);
inline constexpr Marks Marks::link(8);
inline constexpr Marks Marks::strike(16);

}  // namespace nivlet

template <>
struct std::hash<nivlet::Marks> {
    std::size_t operator()(nivlet::Marks m) const noexcept { return std::hash<std::int64_t>{}(m.rawValue); }
};
