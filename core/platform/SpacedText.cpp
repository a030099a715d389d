#include "platform/SpacedText.h"

#include <unicode/utf8.h>

#include "platform/Text.h"

namespace nivlet {

std::vector<std::string> spacedWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    std::int32_t at = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (at < length) {
        const std::int32_t before = at;
        UChar32 c = 0;
        U8_NEXT(text.data(), at, length, c);
        if (c >= 0 && Text::isWhiteSpace(c)) {
            if (static_cast<std::size_t>(before) > start) words.emplace_back(text.substr(start, before - start));
            start = static_cast<std::size_t>(at);
        }
    }
    if (text.size() > start) words.emplace_back(text.substr(start));
    return words;
}

std::string singleSpaced(std::string_view text) {
    std::string joined;
    for (const std::string& word : spacedWords(text)) {
        if (!joined.empty()) joined += ' ';
        joined += word;
    }
    return joined;
}

}  // namespace nivlet
