#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/Block.h"

namespace nivlet::ListMarker {

// The marker column of list items set at a font size: size × 1.5, rounded.
double column(double size);
// What stands before a list item: "•", "◦" or "▪" by depth for an unordered item, else its
// numeral and "."; empty for a block that is not a list item.
std::string text(const Block& block);
// An ordinal as shown at a depth: decimal at the top, letters one level in ("a" … "z", "aa" …),
// lower-case roman deeper (decimal outside 1…3999).
std::string numeral(std::int64_t ordinal, std::int64_t depth);
bool isOrdered(const Block& block);
// A list item's depth clamped to 0…3; 0 for any other block.
std::int64_t depth(const Block& block);
// The marker column of block `index`: the plain column, widened for an ordered item so that the
// widest numeral of its run of items at its depth fits (`digit` is the width of one digit).
// 0 for an index outside the blocks or a block that is not a list item.
double width(std::int64_t index, const std::vector<Block>& blocks, double size, double digit);

}  // namespace nivlet::ListMarker
