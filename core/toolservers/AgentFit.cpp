#include "toolservers/AgentFit.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "toolservers/AgentText.h"
#include "platform/Text.h"

namespace nivlet::AgentLibrary {

namespace {

// The bytes one byte of text takes once JSON-escaped, as nlohmann writes it (UTF-8 kept raw).
constexpr std::size_t escapedLength(unsigned char byte) {
    if (byte == '"' || byte == '\\' || byte == '\b' || byte == '\f' || byte == '\n' || byte == '\r' || byte == '\t')
        return 2;
    return byte < 0x20 ? 6 : 1;
}

// The bytes one byte of text takes on the agent socket: escaped into the reply's JSON, and that
// JSON escaped again as the text of the tool result.
constexpr std::size_t carriedLength(unsigned char byte) {
    if (byte == '"' || byte == '\\') return 4;  // \" becomes \\\"
    return escapedLength(byte) == 1 ? 1 : escapedLength(byte) + 1;  // only the backslash is escaped again
}

template <std::size_t (*length)(unsigned char)>
std::size_t summed(std::string_view text) {
    static constexpr auto table = [] {
        std::array<std::uint8_t, 256> lengths{};
        for (std::size_t byte = 0; byte < 256; ++byte) lengths[byte] = static_cast<std::uint8_t>(length(byte));
        return lengths;
    }();
    std::size_t total = 0;
    for (const char c : text) total += table[static_cast<unsigned char>(c)];
    return total;
}

}  // namespace

std::size_t carriedReply(const json& reply) { return carriedWritten(written(reply)); }

std::size_t carriedWritten(std::string_view text) { return summed<escapedLength>(text); }

std::size_t carriedText(std::string_view text) { return summed<carriedLength>(text); }

std::string textCutNote(std::size_t shown, std::size_t whole) {
    return "\n\n[cut to fit: shows " + std::to_string(shown) + " of its " + std::to_string(whole) + " characters]";
}

std::string cutToFit(const std::string& text, std::size_t skipped, std::size_t room, const CutNote& note) {
    const std::vector<std::size_t> bounds = Text::graphemeBoundaries(text);
    const std::size_t whole = bounds.size() - 1 - skipped;
    std::size_t end = 0;
    for (std::size_t used = carriedText(note(whole, whole)); end < text.size(); ++end) {
        used += carriedLength(static_cast<unsigned char>(text[end]));
        if (used > room) break;
    }
    const auto kept = static_cast<std::size_t>(std::upper_bound(bounds.begin(), bounds.end(), end) - bounds.begin()) - 1;
    const std::size_t shown = kept > skipped ? kept - skipped : 0;
    return text.substr(0, bounds[std::max(kept, skipped)]) + note(shown, whole);
}

TextSizes textSizes(const json& text) {
    const std::string& value = text.get_ref<const std::string&>();
    const std::size_t whole = carriedText(value);
    // The note counts characters, of which there are no more than bytes: counted in bytes it is
    // never shorter, and no text need be segmented to know it.
    return {whole, std::min(whole, carriedText(textCutNote(value.size(), value.size())))};
}

void cutTextsToFit(const std::vector<json*>& texts, std::size_t total, std::size_t room) {
    if (total <= room) return;
    std::vector<TextSizes> measured;
    std::size_t fixed = total;  // the bytes of the reply but its texts
    for (const json* text : texts) {
        measured.push_back(textSizes(*text));
        fixed -= measured.back().whole;
    }
    // With a cap, a text longer than it is cut to it, or to its note alone when that is longer.
    const auto capped = [&](std::size_t cap) {
        std::size_t sum = fixed;
        for (const TextSizes& size : measured) sum += std::min(size.whole, std::max(cap, size.shortest));
        return sum;
    };
    std::size_t low = 0, high = total;  // the longest cap that fits
    while (low < high) {
        const std::size_t middle = low + (high - low + 1) / 2;
        if (capped(middle) <= room) low = middle;
        else high = middle - 1;
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::size_t cap = std::max(low, measured[i].shortest);
        if (measured[i].whole > cap) *texts[i] = cutToFit(texts[i]->get<std::string>(), 0, cap, textCutNote);
    }
}

}  // namespace nivlet::AgentLibrary
