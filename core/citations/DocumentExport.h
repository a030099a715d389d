#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/Block.h"

// Library documents and document files of linked folders reach a model as plain text; these
// give a block's text and cut long lines, so that what is quoted back can be found again.
namespace nivlet::DocumentExport {

// The longest piece of a line, in user-perceived characters.
inline constexpr std::size_t pieceLength = 800;

// A block's plain text: a table's cells joined by " | " and its rows by line feeds, an
// image's alt text, nothing for a separator, every other kind its runs' texts joined.
std::string text(const Block& block);

// One line cut into pieces of at most `pieceLength` characters: each cut is at the last
// white space of the window (or after `pieceLength` characters when it holds none), and
// the white space at a cut is dropped.
std::vector<std::string> pieces(std::string_view line);

}  // namespace nivlet::DocumentExport
