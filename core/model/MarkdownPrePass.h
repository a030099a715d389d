#pragma once

#include <algorithm>
#include <string>
#include <string_view>

// The steps every Markdown parse goes through first (`MarkdownImporter::prepared`), in this
// order: the text is made valid UTF-8, a front matter block is dropped, the constructs the
// parser does not know are rewritten into ones it does (MarkdownExtras.h), and then the
// parser's work is bounded: `&amp;` is written as the character where that reads the same,
// and quote and list nesting, tables, links and smart quotes are each cut back to what it reads
// in time proportional to the text. Each step returns its input
// unchanged (line ends included) when it finds nothing to do.

namespace nivlet::MarkdownImporter {

// Drops a leading "---" block of key-and-value lines.
std::string strippingFrontMatter(std::string_view text);

// Writes `&amp;` as `&` where the parser reads both as the same character (plain paragraphs,
// no code, raw HTML, links or escapes at stake), in texts holding at least `maxEntities` of
// them: the parser makes a node of every entity, so a text of them took five times the memory
// of prose, and `&` joins the text around it.
std::string writingAmpersands(std::string_view text);

inline constexpr std::size_t maxEntities = 1024;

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

// Keeps the parser's link work linear in time and memory. The parser walks every open bracket
// of a paragraph each time a link closes, so a paragraph keeps at most `maxOpenBrackets` open
// ones (later opening brackets are escaped and read as text). It copies a reference's
// destination and title for each use, so once the uses would copy more than
// `maxReferenceCopies` bytes, later uses are escaped and read as their text. Fenced code and
// code spans within a line are left alone.
std::string cappingLinks(std::string_view text);

inline constexpr std::size_t maxOpenBrackets = 256;
inline constexpr std::size_t maxReferenceCopies(std::size_t textSize) { return std::max<std::size_t>(textSize, 100'000); }

// Keeps the parser's smart punctuation linear: a pair of quotes it makes curly stays on its list
// of delimiters, which every later quote of the paragraph walks. A paragraph keeps at most
// `maxQuotes` straight quotes the parser may pair (later ones are escaped and stay straight).
// Code is left alone.
std::string cappingQuotes(std::string_view text);

inline constexpr std::size_t maxQuotes = 1024;

}  // namespace nivlet::MarkdownImporter
