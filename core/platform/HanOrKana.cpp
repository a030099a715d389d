/*
 * Tests characters against fixed code point ranges; text gets a cheap byte scan first, and only
 * text passing that is decoded and cut into runs.
 */
#include "platform/HanOrKana.h"

namespace nivlet::Text {

bool isHanOrKana(UChar32 c) {
    if (c < 0x3005) return false;
    return c <= 0x3007 || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF66 && c <= 0xFF9F) || (c >= 0x1B000 && c <= 0x1B16F) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool holdsHanOrKana(std::string_view text) {
    // The visitor stops at the first Han or kana run, so an unfinished walk means one was found.
    return mayHoldHanOrKana(text) && !forEachHanOrKanaRun(text, [](std::string_view, bool run) { return !run; });
}

}  // namespace nivlet::Text
