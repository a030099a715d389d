#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "platform/Text.h"

// Small text measures of PDF import: characters are user-perceived characters, horizontal
// white space is the space separators and tab, letters are Unicode letters.
namespace nivlet::PDFText {

inline std::size_t chars(std::string_view text) {
    return Text::isASCII(text) ? text.size() : Text::graphemeCount(text);
}

inline bool isHorizontalSpace(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

inline std::string_view trimmed(std::string_view text) { return Text::trimmed(text, isHorizontalSpace); }

// Calls `body` with every scalar of `text` (U+FFFD for an invalid sequence).
template <class Body>
void eachScalar(std::string_view text, Body body) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        body(c < 0 ? 0xFFFD : c);
    }
}

// The last scalar of `text`; -1 for the empty text.
inline UChar32 lastScalar(std::string_view text) {
    if (text.empty()) return -1;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    auto i = static_cast<int32_t>(text.size());
    UChar32 c;
    U8_PREV(bytes, 0, i, c);
    return c < 0 ? 0xFFFD : c;
}

// The last user-perceived character of `text`; empty for the empty text.
inline std::string_view lastChar(std::string_view text) {
    if (text.empty()) return text;
    if (static_cast<unsigned char>(text.back()) < 0x80 && text.back() != '\n') return text.substr(text.size() - 1);
    auto bounds = Text::graphemeBoundaries(text);
    return text.substr(bounds[bounds.size() - 2]);
}

// The first user-perceived character of `text`; empty for the empty text.
inline std::string_view firstChar(std::string_view text) {
    if (text.empty()) return text;
    if (static_cast<unsigned char>(text.front()) < 0x80 && text.front() != '\r') return text.substr(0, 1);
    auto bounds = Text::graphemeBoundaries(text);
    return text.substr(0, bounds[1]);
}

// A line set at the body size: within 6% of it, as sizes read off a page differ a little.
inline bool nearBodySize(double size, double body) { return std::abs(size - body) <= 0.06 * body; }

inline bool isLetter(UChar32 c) { return u_isalpha(c) != 0; }
inline bool isNumeric(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0; }

// Letters of `text`, scalar by scalar.
inline int letters(std::string_view text) {
    int count = 0;
    eachScalar(text, [&](UChar32 c) { count += isLetter(c) ? 1 : 0; });
    return count;
}

// The letters that end `text`, lower-cased.
inline std::string lettersAtEnd(std::string_view text) {
    std::int32_t start = std::int32_t(text.size());
    while (start > 0) {
        std::int32_t i = start;
        UChar32 c;
        U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, i, c);
        if (c < 0 || !isLetter(c)) break;
        start = i;
    }
    return Text::lowercased(text.substr(std::size_t(start)));
}

// The letters that open `text`, lower-cased.
inline std::string lettersAtStart(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size()) {
        UChar32 c = Text::firstScalar(text.substr(end));
        if (!isLetter(c)) break;
        end += std::size_t(U8_LENGTH(c));
    }
    return Text::lowercased(text.substr(0, end));
}

// `text` without its first `n` user-perceived characters.
inline std::string_view dropChars(std::string_view text, std::size_t n) {
    if (Text::isASCII(text)) return text.substr(std::min(n, text.size()));
    auto bounds = Text::graphemeBoundaries(text);
    return text.substr(bounds[std::min(n, bounds.size() - 1)]);
}

// The characters that mark the items of a bulleted list.
inline bool isBullet(std::string_view c) {
    static constexpr std::array<std::string_view, 18> bullets{"\u2022", "\u25E6", "\u25AA", "\u2023", "\u25CF", "\u25CB",
                                                               "\u25A0", "\u25A1", "\u27A2", "\u2713", "\u2013", "\u2014",
                                                               "-",       "*",       "\u00B7", "\u2756", "\u25BA", "\u25B8"};
    return std::find(bullets.begin(), bullets.end(), c) != bullets.end();
}

// Whether a text is a list item's marker alone: a bullet, or a number of one or two digits closed
// by a full stop or a parenthesis.
inline bool isListMarker(std::string_view text) {
    text = trimmed(text);
    if (isBullet(text)) return true;
    const std::size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
    return digits >= 1 && digits <= 2 && text.size() == digits + 1 && (text.back() == '.' || text.back() == ')');
}

// Whether a line reads as a formula rather than words: more of its letters come from the
// mathematical alphabets than from any script, or it relates terms by an equals or comparison sign
// and holds no word of three letters or more.
inline bool looksLikeFormula(std::string_view text) {
    std::size_t mathLetters = 0, letters = 0, run = 0, longest = 0;
    bool relation = false;
    eachScalar(text, [&](UChar32 c) {
        const bool math = c >= 0x1D400 && c <= 0x1D7FF;
        if (isLetter(c) && !math) {
            ++letters;
            longest = std::max(longest, ++run);
        } else {
            run = 0;
            if (math) ++mathLetters;
        }
        relation = relation || c == '=' || c == '<' || c == '>' || c == 0x2248 || c == 0x2260 || c == 0x2261 || c == 0x2264 ||
                   c == 0x2265 || c == 0x221D;
    });
    return mathLetters > letters || (relation && longest < 3);
}

}  // namespace nivlet::PDFText
