#include "citations/DocumentExport.h"

#include "platform/Text.h"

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

namespace {

bool isBlank(std::string_view character) { return Text::isWhitespaceOrNewline(Text::firstScalar(character)); }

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
            if (isBlank(character(k - 1))) {
                cut = k - 1;
                break;
            }
        out.emplace_back(line.substr(bounds[rest], bounds[cut] - bounds[rest]));
        rest = cut;
        while (rest < count && isBlank(character(rest))) ++rest;
    }
    if (rest < count) out.emplace_back(line.substr(bounds[rest]));
    return out;
}

}  // namespace nivlet::DocumentExport
