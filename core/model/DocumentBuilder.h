#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/Block.h"

namespace nivlet {

// A run whose text and link target are views into text the caller keeps until the call that
// takes it returns: an importer hands over what its parser holds, and the builder copies each
// piece once, into the cleaned run it ends up in.
struct RunView {
    std::string_view text;
    Marks marks;
    std::optional<std::string_view> url;
};

// The block accumulator every importer uses: it decides which blocks are worth keeping, cleans
// run text (invisible characters, runs of white space), merges neighbouring runs of one style,
// keeps separators between content, and gives the final ids b1…bN.
struct DocumentBuilder {
    std::vector<Block> blocks;  // accepted so far, with provisional ids

    // Adds at most one block of `kind`; text kinds are cleaned, code and embeds trimmed of
    // surrounding line breaks, tables and images cleaned cell by cell.
    void add(const Block::Kind& kind, const std::vector<Run>& runs);
    // The same, setting the task checkbox of the block when one was added.
    void add(const Block::Kind& kind, const std::vector<Run>& runs, std::optional<bool> checked);
    // The same from views (see RunView).
    void addViews(const Block::Kind& kind, std::span<const RunView> runs, std::optional<bool> checked = std::nullopt);
    // An image block with a cleaned alt and, when the reference is not blank, an asset.
    void addImage(const std::string& alt, const std::optional<std::string>& source);
    // A table block from styled cells (header row first); the styled detail is kept only when
    // a cell carries a mark or a column an alignment.
    void addTable(const std::vector<std::vector<std::vector<Run>>>& cells,
                  const std::vector<std::optional<TableDetail::Alignment>>& alignments);
    void addTable(const std::vector<std::vector<std::vector<RunView>>>& cells,
                  const std::vector<std::optional<TableDetail::Alignment>>& alignments);
    // Appends without any check, with the provisional id "b" + (count + 1).
    void append(Block::Kind kind, std::vector<Run> runs);

    // Removes separators at both ends and numbers the blocks b1…bN.
    std::vector<Block> finish();
    // The id of the block numbered `number` (from 1): "b" and the number.
    static std::string blockID(std::size_t number);

    // Runs without invisible characters (soft hyphen, zero-width space, non-joiner and joiner
    // standing alone, byte order mark, object replacement), every white-space sequence one
    // U+0020 (also across runs), none at either end, and neighbours of equal marks and url merged.
    static std::vector<Run> cleaned(const std::vector<Run>& runs);
    static std::vector<Run> cleaned(std::span<const RunView> runs);
};

}  // namespace nivlet
