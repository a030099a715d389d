#include "toolservers/AgentArguments.h"
#include "platform/ASCII.h"

#include <unicode/utf8.h>

#include "platform/Text.h"
#include "reading/TextFolding.h"

namespace nivlet::AgentLibrary {

namespace {

std::string trimmedText(std::string_view text) {
    return std::string(Text::trimmed(text, Text::isWhitespaceOrNewline));
}

// Whether the 36 bytes at `text` are hexadecimal digits in groups of 8-4-4-4-12.
bool isUUIDAt(std::string_view text) {
    for (std::size_t i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !ASCII::isHexDigit(text[i])) return false;
    }
    return true;
}

}  // namespace

const json* value(const json& arguments, std::string_view key) {
    if (!arguments.is_object()) return nullptr;
    const auto found = arguments.find(key);
    return found == arguments.end() ? nullptr : &*found;
}

std::optional<std::string> argument(std::string_view key, const json& arguments) {
    const json* found = value(arguments, key);
    if (!found || !found->is_string()) return std::nullopt;
    std::string text = trimmedText(found->get_ref<const std::string&>());
    if (text.empty()) return std::nullopt;
    return text;
}

std::vector<std::string> path(const json* value) {
    std::vector<std::string> pieces;
    if (value && value->is_string()) {
        const std::string& text = value->get_ref<const std::string&>();
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t slash = std::min(text.find('/', start), text.size());
            pieces.push_back(text.substr(start, slash - start));
            start = slash + 1;
        }
    } else if (value && value->is_array()) {
        for (const json& element : *value)
            if (element.is_string()) pieces.push_back(element.get<std::string>());
    }
    std::vector<std::string> names;
    for (const std::string& piece : pieces)
        if (std::string name = trimmedText(piece); !name.empty()) names.push_back(std::move(name));
    return names;
}

std::string matchKey(std::string_view name) {
    const std::string folded = foldedText(name);
    std::string key;
    const auto length = static_cast<std::int32_t>(folded.size());
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(folded.data(), i, length, c);
        if (c >= 0 && isAlphanumeric(c)) key.append(folded, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    }
    return key;
}

std::optional<UUID> documentID(std::string_view text) {
    for (std::size_t at = 0; at + 36 <= text.size(); ++at)
        if (isUUIDAt(text.substr(at, 36))) return UUID::parse(text.substr(at, 36));
    return std::nullopt;
}

std::string reference(const UUID& id) { return "Nivlet document " + id.string(); }

}  // namespace nivlet::AgentLibrary
