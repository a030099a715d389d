#include "platform/Text.h"

#include <algorithm>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace nivlet::Text {

bool isValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return text.size() <= static_cast<std::size_t>(INT32_MAX);
}

icu::UnicodeString toUtf16(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::size_t utf16Length(std::string_view text) {
    return static_cast<std::size_t>(toUtf16(text).length());
}

std::string utf16Slice(std::string_view text, std::size_t start, std::size_t length) {
    const icu::UnicodeString units = toUtf16(text);
    const auto size = static_cast<std::size_t>(units.length());
    std::size_t from = std::min(start, size);
    std::size_t to = std::min(size, from + std::min(length, size - from));
    // A cut inside a surrogate pair moves outwards at the start and inwards at the end.
    if (from > 0 && from < size && U16_IS_TRAIL(units[from]) && U16_IS_LEAD(units[from - 1])) --from;
    if (to > from && to < size && U16_IS_TRAIL(units[to]) && U16_IS_LEAD(units[to - 1])) --to;
    return toUtf8(units.tempSubStringBetween(static_cast<int32_t>(from), static_cast<int32_t>(to)));
}

}  // namespace nivlet::Text
