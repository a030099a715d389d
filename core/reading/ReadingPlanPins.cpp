/*
 * Gives the label pinned above the frames of a block and tells which frames lie within the label
 * in the text. Both functions go from a token to its block and judge by its BlockShape, changing
 * nothing; an index outside the plan throws.
 */
#include "reading/BlockShape.h"
#include "reading/ReadingFrames.h"
#include "reading/ReadingPlan.h"

namespace nivlet {

namespace {

bool isListItem(const Block& block) { return block.kind.is<Block::Kind::ListItem>(); }

}  // namespace

std::string ReadingPlan::pin(const Token& token) const {
    const auto& blocks = document.blocks;
    const Block& block = blocks.at(static_cast<std::size_t>(token.block));
    const BlockShape shape(block);
    if (const auto* callout = shape.as<BlockShape::Callout>()) return callout->label;
    if (shape.is<BlockShape::Quote>()) return "Quote";
    const auto* item = shape.as<BlockShape::ListItem>();
    if (!item) return "";
    // The list is the run of list items around the block, at any depth.
    auto first = static_cast<std::size_t>(token.block), last = first;
    while (first > 0 && isListItem(blocks[first - 1])) --first;
    while (last + 1 < blocks.size() && isListItem(blocks[last + 1])) ++last;
    std::string name = "List";
    // The item's own label wins over its number, and an item with neither stays "List".
    if (item->label)
        name = *item->label;
    else if (const auto* kind = block.kind.as<Block::Kind::ListItem>(); kind && kind->ordinal)
        name = std::to_string(*kind->ordinal) + ".";
    // With list items in blocks 4 to 7, a token in block 5 gives "2 of 4".
    return name + " · " + std::to_string(token.block - static_cast<std::int64_t>(first) + 1) + " of " +
           std::to_string(last - first + 1);
}

bool ReadingPlan::isPinnedLabel(const ReadingFrame& frame) const {
    const Token& first = tokens.at(static_cast<std::size_t>(frame.tokens.lower));
    const BlockShape shape(document.blocks.at(static_cast<std::size_t>(first.block)));
    std::int64_t labelLength = 0;
    if (const auto* callout = shape.as<BlockShape::Callout>())
        labelLength = callout->labelLength;
    else if (const auto* item = shape.as<BlockShape::ListItem>(); item && item->label)
        labelLength = item->labelLength;
    else
        return false;
    // A word ending exactly where the label ends still counts as inside: with a label of 5 units,
    // a word from 3 to 5 passes and one reaching 6 fails the whole frame.
    for (std::int64_t t = frame.tokens.lower; t < frame.tokens.upper; ++t)
        if (tokens.at(static_cast<std::size_t>(t)).range.end() > labelLength) return false;
    return true;
}

}  // namespace nivlet
