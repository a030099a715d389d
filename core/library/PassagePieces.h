#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "library/PassageRecords.h"
#include "model/Document.h"

namespace nivlet {

// One searchable unit cut from a document: a block that carries text, with the nearest
// heading above it.
struct PassagePiece {
    std::int64_t block = 0;              // the block's position in the document
    std::optional<std::string> heading;  // absent before the first heading
    std::string text;

    bool operator==(const PassagePiece&) const = default;
};

// The document's passages in block order. Headings and separators give none; a table gives
// its rows (cells joined by " · ", rows by line breaks), an image its alt text, any other
// block its trimmed text; empty results are left out.
std::vector<PassagePiece> passagePieces(const Document& document);
// The same passages handed to `visit` one at a time, so a document of many blocks is never
// held a second time as its list of passages.
void forEachPassagePiece(const Document& document, const std::function<void(PassagePiece&&)>& visit);

// The passages of a block and of its two neighbours, cut from the document in hand. A hit's
// id is the piece's position among all the document's pieces.
std::vector<PassageHit> passagesAround(std::int64_t block, const Document& document);

}  // namespace nivlet
