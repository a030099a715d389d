#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "model/Block.h"

// Block building from plain lines with one font size each and no geometry: scans and files
// whose text layer makes no sense of the page. Running heads, feet and page numbers go, a body
// size is found, and headings and paragraphs come out.
namespace nivlet::PDFImporter {

struct Line {
    std::string text;  // without leading or trailing spaces and tabs; may be empty (a paragraph break)
    double size = 0;   // points; 0 when the line has none
};
using LinePage = std::vector<Line>;

// Keys of lines that repeat at the edges of at least half of the pages (3 pages or more).
std::unordered_set<std::string> repeatedLines(const std::vector<LinePage>& pages);
// The page without its edge lines that repeat or are page numbers.
LinePage cleaned(const LinePage& page, const std::unordered_set<std::string>& repeated);
// Digits runs as "#", lower case.
std::string lineKey(const std::string& text);

std::vector<Block> blocks(const std::vector<LinePage>& pages);

}  // namespace nivlet::PDFImporter
