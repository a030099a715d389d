#pragma once

// What the small commands share: text from names, titles and files as a terminal may show it.

#include <string>
#include <string_view>

#include "platform/Text.h"

namespace nivlet::tools {

// Text from names and titles as the terminal may show it: control characters (C0, DEL and
// C1) are written as escapes, so a file name cannot move the cursor or break a line, and so
// are bytes that are not UTF-8 (a file name is bytes), so the terminal shows what they were.
inline std::string shown(std::string_view raw) {
    static const char* digits = "0123456789ABCDEF";
    const std::string text = Text::withBytesEscaped(raw);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool c1 = c == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        } else if (c1) {
            const auto code = static_cast<unsigned char>(text[++i]);
            out += "\\u00";
            out += digits[code >> 4];
            out += digits[code & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Text of a document (a passage, a highlighted sentence) on one line: each line break (CR LF,
// LF, CR or NEL) shows as a space, as the rows of a table read best; every other control
// character is escaped as `shown` does.
inline std::string shownOnOneLine(std::string_view text) {
    std::string joined;
    joined.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool nel = text[i] == '\xC2' && i + 1 < text.size() && text[i + 1] == '\x85';
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // CR LF is one break
        if (text[i] == '\n' || text[i] == '\r' || nel) {
            joined += ' ';
            i += nel ? 1 : 0;
        } else {
            joined += text[i];
        }
    }
    return shown(joined);
}

}  // namespace nivlet::tools
