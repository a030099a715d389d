#pragma once

#include <cstdint>
#include <string_view>

#include <unicode/umachine.h>
#include <unicode/utf8.h>

// Chinese and Japanese are written without spaces between words: what search and the quote
// lookup must cut by character rather than at spaces.
namespace nivlet::Text {

// Han ideographs (with the iteration and closing marks 々 〆 〇) and kana, halfwidth kana
// included: the letters of Chinese and Japanese.
bool isHanOrKana(UChar32 c);

// Whether UTF-8 text may hold Han or kana: every such character is U+3005 or above, so text
// without a byte from 0xE3 up (all of Latin, Greek and Cyrillic) holds none.
inline bool mayHoldHanOrKana(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0xE3) return true;
    return false;
}

bool holdsHanOrKana(std::string_view text);

// Visits the stretches of UTF-8 text in order: each run of Han and kana and each stretch of
// other characters, with whether it is such a run, until `visit` returns false. Returns
// whether every stretch was visited.
template <class Visit>
bool forEachHanOrKanaRun(std::string_view text, Visit visit) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    bool inRun = false;
    for (int32_t i = 0; i < length;) {
        const int32_t begin = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        const bool hanOrKana = c >= 0 && isHanOrKana(c);
        if (begin > start && hanOrKana != inRun) {
            if (!visit(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(begin - start)), inRun))
                return false;
            start = begin;
        }
        inRun = hanOrKana;
    }
    return length <= start || visit(text.substr(static_cast<std::size_t>(start)), inRun);
}

}  // namespace nivlet::Text
