#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <unicode/unistr.h>

namespace nivlet::Text {

// Text is UTF-8 everywhere; these convert where a count or an offset is in UTF-16 units.

bool isValidUtf8(std::string_view text);

// Invalid sequences become U+FFFD.
icu::UnicodeString toUtf16(std::string_view text);
std::string toUtf8(const icu::UnicodeString& text);

std::size_t utf16Length(std::string_view text);

// The UTF-16 range [start, start + length) of `text` as UTF-8, clamped to the text and
// widened or narrowed to code-point boundaries so a surrogate pair is never split.
std::string utf16Slice(std::string_view text, std::size_t start, std::size_t length);

}  // namespace nivlet::Text
