#pragma once

#include <string_view>
#include <vector>

#include "model/Block.h"

namespace nivlet {

class HTMLDocument;
struct HTMLNode;

// HTML into blocks: the reading content (headings, paragraphs with their inline styles, lists
// with their numbering, quotes, preformatted code, data tables, images by their alternative
// text, separators) without page furniture and controls.
namespace HTMLImporter {

// Elements at this depth below the element imported lose their inner tags, keeping their text.
inline constexpr std::size_t maxDepth = 256;

// Parses the page; a page without a body gives no blocks.
std::vector<Block> blocks(std::string_view html);

// The blocks of a parsed element (a body), numbered b1 onwards. Changes the element's tree:
// furniture is removed and deep nesting flattened.
std::vector<Block> blocks(HTMLDocument& document, HTMLNode& element);

// Whether preformatted text reads as prose rather than code or a layout.
bool readsAsProse(std::string_view text);

}  // namespace HTMLImporter

}  // namespace nivlet
