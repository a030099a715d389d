#include "citations/DocumentExport.h"

#include <cctype>
#include <cstdint>
#include <set>

#include <unicode/utf8.h>

#include "platform/Text.h"
#include "reading/TextFolding.h"

namespace nivlet::DocumentExport {

std::string text(const Block& block) {
    if (const auto* table = block.kind.as<Block::Kind::Table>()) {
        std::string out;
        for (std::size_t r = 0; r < table->rows.size(); ++r) {
            if (r > 0) out += '\n';
            for (std::size_t c = 0; c < table->rows[r].size(); ++c) {
                if (c > 0) out += " | ";
                out += table->rows[r][c];
            }
        }
        return out;
    }
    if (const auto* image = block.kind.as<Block::Kind::Image>()) return image->alt;
    if (block.kind.is<Block::Kind::Separator>()) return {};
    return block.text();
}

std::string fileName(std::string_view title) {
    constexpr std::size_t longest = 60;
    std::string stem;
    const std::string folded = foldedText(title);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(folded.data());
    const auto size = static_cast<std::int32_t>(folded.size());
    for (std::int32_t at = 0; at < size && stem.size() < longest;) {
        UChar32 scalar = 0;
        U8_NEXT(bytes, at, size, scalar);
        if (scalar >= 0 && scalar < 0x80 && std::isalnum(scalar))
            stem += static_cast<char>(scalar);
        else if (stem.empty() || stem.back() != '-')
            stem += '-';
    }
    const std::size_t first = stem.find_first_not_of('-');
    if (first == std::string::npos) return "document";
    stem = Text::lowercased(stem.substr(first, stem.find_last_not_of('-') - first + 1));
    return stem;
}

std::vector<std::string> fileNames(const std::vector<CitableDocument>& documents) {
    std::set<std::string> taken;
    std::vector<std::string> names;
    for (const CitableDocument& document : documents) {
        const std::string stem = fileName(document.title);
        std::string name = stem + ".txt";
        for (int n = 2; taken.contains(name); ++n) name = stem + "-" + std::to_string(n) + ".txt";
        taken.insert(name);
        names.push_back(std::move(name));
    }
    return names;
}

namespace {

bool isBlankCharacter(std::string_view character) { return Text::isWhitespaceOrNewline(Text::firstScalar(character)); }

}  // namespace

std::vector<std::string> pieces(std::string_view line) {
    const std::vector<std::size_t> bounds = Text::graphemeBoundaries(line);
    const std::size_t count = bounds.size() - 1;
    if (count <= pieceLength) return {std::string(line)};
    auto character = [&](std::size_t k) { return line.substr(bounds[k], bounds[k + 1] - bounds[k]); };

    std::vector<std::string> out;
    std::size_t rest = 0;  // the character the rest of the line begins at
    while (count - rest > pieceLength) {
        const std::size_t windowEnd = rest + pieceLength;
        std::size_t cut = windowEnd;
        for (std::size_t k = windowEnd; k > rest; --k)
            if (isBlankCharacter(character(k - 1))) {
                cut = k - 1;
                break;
            }
        out.emplace_back(line.substr(bounds[rest], bounds[cut] - bounds[rest]));
        rest = cut;
        while (rest < count && isBlankCharacter(character(rest))) ++rest;
    }
    if (rest < count) out.emplace_back(line.substr(bounds[rest]));
    return out;
}

}  // namespace nivlet::DocumentExport
