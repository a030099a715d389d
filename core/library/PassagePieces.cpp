/*
 * Cuts a document into searchable passages in a single walk over its blocks, carrying the latest
 * heading along so that each passage leaves with the one above it. The walk hands every piece to a
 * callback; the list form collects them, and the neighbour lookup filters that list. Nothing is
 * kept between calls.
 */
#include "library/PassagePieces.h"

#include "platform/Text.h"

namespace nivlet {

namespace {

constexpr std::string_view cellSeparator = " \u00B7 ";

// Rows {a, b} and {c} give "a · b", a line break, then "c".
std::string tableText(const Block::Kind::Table& table) {
    std::string out;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        if (r > 0) out += '\n';
        for (std::size_t c = 0; c < table.rows[r].size(); ++c) {
            if (c > 0) out += cellSeparator;
            out += table.rows[r][c];
        }
    }
    return out;
}

// |a - b| without overflow, for block numbers anywhere in the 64-bit range.
std::uint64_t distance(std::int64_t a, std::int64_t b) {
    // Both sides become unsigned before the subtraction: the highest 64-bit value minus -1 would
    // overflow as signed, but gives 2^63 here.
    return a >= b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
                  : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
}

}  // namespace

void forEachPassagePiece(const Document& document, const std::function<void(PassagePiece&&)>& visit) {
    std::optional<std::string> heading;
    for (std::size_t b = 0; b < document.blocks.size(); ++b) {
        const Block& block = document.blocks[b];
        const auto index = static_cast<std::int64_t>(b);
        if (block.kind.is<Block::Kind::Separator>()) continue;
        if (block.kind.is<Block::Kind::Heading>()) {
            heading = block.text();  // untrimmed; an empty heading still counts as one
            continue;
        }
        std::string text;
        if (const auto* table = block.kind.as<Block::Kind::Table>()) {
            text = tableText(*table);
        } else if (const auto* image = block.kind.as<Block::Kind::Image>()) {
            text = image->alt;
        } else {
            text = std::string(Text::trimmed(block.text(), Text::isWhitespaceOrNewline));
        }
        // Skipped blocks still count in the index: a heading, a separator and a paragraph give one
        // piece, at block 2. The heading is copied, not moved, because later pieces need it too.
        if (!text.empty()) visit({index, heading, std::move(text)});
    }
}

std::vector<PassagePiece> passagePieces(const Document& document) {
    std::vector<PassagePiece> out;
    forEachPassagePiece(document, [&out](PassagePiece&& piece) { out.push_back(std::move(piece)); });
    return out;
}

std::vector<PassageHit> passagesAround(std::int64_t block, const Document& document) {
    std::vector<PassageHit> out;
    const auto pieces = passagePieces(document);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const PassagePiece& piece = pieces[i];
        // For block 5 this keeps 4, 5 and 6. A neighbour that gave no piece is not replaced by one
        // farther off.
        if (distance(piece.block, block) >= 2) continue;
        PassageHit hit;
        hit.id = static_cast<std::int64_t>(i);
        hit.documentID = document.id;
        hit.title = document.title;
        hit.createdAt = document.createdAt;
        hit.source = document.source;
        hit.block = piece.block;
        hit.heading = piece.heading;
        hit.text = piece.text;
        hit.coverage = 1;
        hit.match = 0;
        out.push_back(std::move(hit));
    }
    return out;
}

}  // namespace nivlet
