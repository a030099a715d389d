#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

namespace nivlet::MarkdownExtras {

// Raw SVG drawings become "html-figure" fences, "$$" formulas math fences, footnotes
// superscript numbers with a closing list of notes.
std::string prepare(std::string_view text);
// The same, giving nothing when the result would be the text itself.
std::optional<std::string> preparedChanges(std::string_view text);

// Follows fenced code blocks line by line, from no fence open.
struct FenceTracker {
    // Whether HTML blocks whose text a Markdown reader leaves alone (pre, script, style,
    // textarea) count as code too: they do in Markdown, not in plain text, where tags are text.
    explicit FenceTracker(bool withLiteralHtml = false) : withLiteralHtml(withLiteralHtml) {}
    bool withLiteralHtml;
    bool open = false;
    char fenceChar = 0;
    std::size_t fenceLength = 0;
    std::string_view htmlEnd;  // the closing tag of the literal HTML block the lines are in
    // Whether `line`, the next line, belongs to a fenced code block (fence lines included).
    bool marks(std::string_view line);
};

// True for every line inside a fenced code block (fence lines included), and inside a literal
// HTML block when `withLiteralHtml`.
std::vector<bool> fenceMask(const std::vector<std::string>& lines, bool withLiteralHtml = false);
std::vector<bool> fenceMask(const std::vector<std::string_view>& lines, bool withLiteralHtml = false);

// The length of the run of backticks starting at `at`.
std::size_t backtickRun(std::string_view line, std::size_t at);
// The backtick runs of one line, so that finding where each code span closes does not read the
// line again (a line of many unclosed runs would cost the square of its length).
class BacktickRuns {
public:
    explicit BacktickRuns(std::string_view line);
    // Where a code span opened by `length` backticks at `at` closes: the index after the next
    // run of exactly that length, or npos.
    std::size_t spanEnd(std::size_t at, std::size_t length) const;

private:
    std::unordered_map<std::size_t, std::vector<std::size_t>> startsByLength_;  // ascending starts
};
// The lines Markdown reads as indented code: four columns or more past where the text of the
// surrounding list item (or the page) starts, after a blank line or another such line. Their
// characters are shown as written, so nothing may be escaped in them.
std::vector<bool> indentedCode(const std::vector<std::string_view>& lines, const std::vector<bool>& fenced);

// The digits of a positive number as superscript characters.
std::string superscript(std::uint64_t number);

// The line breaks a pass splits at: every one (LF, VT, FF, CR, NEL, LS, PS; CR LF is one), or
// line feeds alone.
enum class LineBreaks { all, lineFeed };

// Where the next line break at or after `from` starts, and its length in bytes; npos at the end.
std::size_t nextLineBreak(std::string_view text, std::size_t from, std::size_t& length,
                          LineBreaks breaks = LineBreaks::all);

// Calls `visit` with each line, as a view into `text`, keeping empty lines, while it returns true.
template <class Visit>
void forEachLine(std::string_view text, Visit&& visit, LineBreaks breaks = LineBreaks::all) {
    std::size_t start = 0;
    while (true) {
        std::size_t length = 0;
        const std::size_t end = nextLineBreak(text, start, length, breaks);
        if (!visit(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start))) return;
        if (end == std::string_view::npos) return;
        start = end + length;
    }
}

// Splits at every line break, keeping empty lines, as views into `text`.
std::vector<std::string_view> lines(std::string_view text);
std::string joinedLines(const std::vector<std::string>& lines);
std::string joinedLines(const std::vector<std::string_view>& lines);

// Trimmed of spaces and tabs (Unicode space separators and U+0009) at both ends.
std::string_view trimmedSpaces(std::string_view text);

}  // namespace nivlet::MarkdownExtras
