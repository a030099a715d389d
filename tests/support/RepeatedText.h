#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Long texts made of one unit written over and over, for the tests of bounds and cuts.
namespace nivlet::test {

// `unit` written `times` times.
inline std::string repeated(std::string_view unit, std::size_t times) {
    std::string text;
    text.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += unit;
    return text;
}

// `unit` written over until the text holds at least `bytes` bytes; it ends on a whole unit.
inline std::string filledTo(std::string_view unit, std::size_t bytes) {
    return repeated(unit, (bytes + unit.size() - 1) / unit.size());
}

// `open`, then `item` (which ends in its separator) until the text holds at least `bytes`
// bytes, the last separator dropped, then `close`: a long list such as a JSON array.
inline std::string listFilledTo(std::string_view open, std::string_view item, std::string_view close,
                                std::size_t bytes) {
    std::string text = std::string(open) + filledTo(item, bytes > open.size() ? bytes - open.size() : 1);
    text.pop_back();
    return text += close;
}

}  // namespace nivlet::test
