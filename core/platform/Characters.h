#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Text.h"

namespace nivlet {

// The first `count` user-perceived characters of a text, so that a cut never splits one.
inline std::string firstCharacters(std::string_view text, std::size_t count) {
    if (text.size() <= count) return std::string(text);  // no more bytes than characters allowed
    const std::vector<std::size_t> boundaries = Text::graphemeBoundaries(text);
    if (boundaries.size() - 1 <= count) return std::string(text);
    return std::string(text.substr(0, boundaries[count]));
}

// The parts with `separator` between them.
inline std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) text += separator;
        text += parts[i];
    }
    return text;
}

// The text without white space and line breaks at either end.
inline std::string trimmedText(std::string_view text) {
    return std::string(Text::trimmed(text, Text::isWhitespaceOrNewline));
}

}  // namespace nivlet
