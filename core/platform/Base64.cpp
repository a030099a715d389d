#include "platform/Base64.h"

#include <array>

namespace nivlet::Base64 {

namespace {

constexpr int padding = 64;
constexpr int unknown = -1;

// The 6-bit value of each byte of the alphabet, `padding` for "=", `unknown` for the rest.
constexpr std::array<int, 256> values = [] {
    std::array<int, 256> table{};
    table.fill(unknown);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    table['='] = padding;
    return table;
}();

}  // namespace

std::size_t decodedSizeBound(std::string_view text) {
    std::size_t symbols = 0;
    for (const char c : text) {
        const int value = values[static_cast<unsigned char>(c)];
        if (value != unknown && value != padding) ++symbols;
    }
    return symbols / 4 * 3 + (symbols % 4 * 3) / 4;
}

std::optional<Bytes> decode(std::string_view text) {
    Bytes out;
    out.reserve(decodedSizeBound(text));
    std::uint32_t group = 0;
    int filled = 0, padded = 0;
    bool ended = false;  // a padded group was the last one
    for (const char c : text) {
        const int value = values[static_cast<unsigned char>(c)];
        if (value == unknown) continue;
        // "=" stands only for the last one or two characters of the last group.
        if (ended || (value == padding && filled < 2) || (value != padding && padded > 0)) return std::nullopt;
        group = (group << 6) | static_cast<std::uint32_t>(value == padding ? 0 : value);
        padded += value == padding;
        if (++filled < 4) continue;
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        if (padded < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
        if (padded < 1) out.push_back(static_cast<std::uint8_t>(group));
        ended = padded > 0;
        group = 0;
        filled = 0;
    }
    if (filled != 0) return std::nullopt;
    return out;
}

}  // namespace nivlet::Base64
