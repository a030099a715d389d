#pragma once

#include <string>
#include <string_view>

#include "model/Block.h"

namespace nivlet {

// The HTML fragment that shows an embed block in a figure page: a Mermaid diagram or a TeX formula
// drawn by the app's pinned copy of the library, its raw source shown until the drawing succeeds;
// an HTML embed as it is.
namespace EmbedPage {

std::string source(Block::Embed embed, std::string_view text, bool large);

}  // namespace EmbedPage

}  // namespace nivlet
