/*
 * Turns a file's bytes into text and cuts the text into lines. Bytes that look binary are turned
 * away before decoding; split then asks lineEnd at each position whether a line end starts there,
 * and the whole-file functions return copies of the pieces.
 */
#include "citations/TextLines.h"

#include "import/TextDecoding.h"

namespace nivlet::TextLines {

std::optional<std::string> decoded(std::string_view bytes) {
    if (Importer::looksBinary(bytes)) return std::nullopt;
    return Importer::decodeText(bytes);
}

namespace {

// The length in bytes of the line end starting at `at`, or 0 when none starts there.
std::size_t lineEnd(std::string_view text, std::size_t at) {
    // char may be signed, and then bytes such as 0xC2 would be negative and never match.
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == '\n' || byte == '\v' || byte == '\f') return 1;
    if (byte == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    // U+0085 is C2 85; U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
    if (byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85) return 2;
    if (byte == 0xE2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80) {
        const auto last = static_cast<unsigned char>(text[at + 2]);
        if (last == 0xA8 || last == 0xA9) return 3;
    }
    return 0;
}

}  // namespace

std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0, at = 0;
    while (at < text.size()) {
        const std::size_t end = lineEnd(text, at);
        if (end == 0) {
            // Stepping by single bytes is enough in UTF-8: C2 and E2 occur only as first bytes of
            // a character.
            ++at;
            continue;
        }
        lines.push_back(text.substr(start, at - start));
        at += end;
        start = at;
    }
    // For "a\nb\n" start is 4 here, the size, so nothing is added; for "a\nb" it is 2 and "b" is
    // added.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string> copiedLines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::string_view line : split(text)) lines.emplace_back(line);
    return lines;
}

std::optional<std::vector<std::string>> textFileLines(std::string_view bytes) {
    const std::optional<std::string> text = decoded(bytes);
    if (!text) return std::nullopt;
    // The views point into the local text, so the lines are copied before it goes.
    return copiedLines(*text);
}

std::vector<std::string> fileLines(std::string_view bytes) { return textFileLines(bytes).value_or(std::vector<std::string>()); }

}  // namespace nivlet::TextLines
