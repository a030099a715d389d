#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "citations/CitableDocument.h"
#include "model/Block.h"

// Library documents and document files of linked folders reach a model as plain text; these
// give a block's text and cut long lines, so that what is quoted back can be found again.
namespace nivlet::DocumentExport {

// The longest piece of a line, in user-perceived characters.
inline constexpr std::size_t pieceLength = 800;

// A block's plain text: a table's cells joined by " | " and its rows by line feeds, an
// image's alt text, nothing for a separator, every other kind its runs' texts joined.
std::string text(const Block& block);

// The stem of the file name a document of this title is exported under: the title folded
// for case and diacritics, its ASCII letters and digits kept and every other run of
// characters made one hyphen, at most 60 characters, no hyphen at either end; "document"
// when nothing is left.
std::string fileName(std::string_view title);
// The exported file name of each document, in order, all distinct: the stem with ".txt",
// or with "-2.txt", "-3.txt" … for the second, third … document of the same stem.
std::vector<std::string> fileNames(const std::vector<CitableDocument>& documents);

// One line cut into pieces of at most `pieceLength` characters: each cut is at the last
// white space of the window (or after `pieceLength` characters when it holds none), and
// the white space at a cut is dropped.
std::vector<std::string> pieces(std::string_view line);

}  // namespace nivlet::DocumentExport
