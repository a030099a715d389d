#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The three text-to-text passes every Markdown parse goes through first, in this order:
// front matter is dropped, constructs the parser does not know are rewritten into ones it does,
// and lines nested too deeply in quotes and lists are cut back. Each returns its input
// unchanged (line ends included) when it finds nothing to do.

namespace nivlet::MarkdownImporter {

// Drops a leading "---" block of key-and-value lines.
std::string strippingFrontMatter(std::string_view text);

// Keeps the first 32 quote and list markers at the start of each line.
std::string cappingNesting(std::string_view text);

inline constexpr std::size_t maxLineMarkers = 32;

// Keeps tables within what the parser reads in time proportional to their size: the table
// parser's work grows with the square of a row's cells and with every cell it fills in for a
// short row. A line's pipes past the 256th are escaped, so they stay text (a wider table is
// read as text), and a table ends, by a blank line, before the row whose missing cells would
// take the document's filled-in cells past 100,000. Fenced code is left alone.
std::string cappingTables(std::string_view text);

inline constexpr std::size_t maxTableColumns = 256;
inline constexpr std::size_t maxFilledCells = 100'000;

}  // namespace nivlet::MarkdownImporter

namespace nivlet::MarkdownExtras {

// Raw SVG drawings become "html-figure" fences, "$$" formulas math fences, footnotes
// superscript numbers with a closing list of notes.
std::string prepare(std::string_view text);

// True for every line inside a fenced code block (fence lines included).
std::vector<bool> fenceMask(const std::vector<std::string>& lines);

std::vector<std::string> wrappingSVG(const std::vector<std::string>& lines, const std::vector<bool>& mask);
std::vector<std::string> mathFences(const std::vector<std::string>& lines, const std::vector<bool>& mask);
std::vector<std::string> footnotes(const std::vector<std::string>& lines, const std::vector<bool>& mask);

// The digits of a positive number as superscript characters.
std::string superscript(std::uint64_t number);

// Splits at every line break (LF, VT, FF, CR, NEL, LS, PS; CR LF is one), keeping empty lines.
std::vector<std::string> lines(std::string_view text);
std::string joinedLines(const std::vector<std::string>& lines);

// Trimmed of spaces and tabs (Unicode space separators and U+0009) at both ends.
std::string_view trimmedSpaces(std::string_view text);

}  // namespace nivlet::MarkdownExtras
