#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The Markdown this app writes beyond what the parser knows, rewritten into what it knows before
// a parse: raw SVG drawings, "$$" formulas and footnotes. With them, the line tools every
// Markdown pass shares: line breaks, fenced code and literal HTML blocks, code spans, indented
// code and list markers.

namespace nivlet::MarkdownExtras {

// Raw SVG drawings become "html-figure" fences, "$$" formulas math fences, footnotes
// superscript numbers with a closing list of notes.
std::string prepare(std::string_view text);
// The same, giving nothing when the result would be the text itself.
std::optional<std::string> preparedChanges(std::string_view text);

class LineIndex;
// `prepare` over an index of the text's lines that the caller keeps for its own passes.
std::optional<std::string> extrasRewritten(const LineIndex& index);

// Follows fenced code blocks line by line, from no fence open.
struct FenceTracker {
    // Whether HTML blocks whose text a Markdown reader leaves alone (pre, script, style,
    // textarea) count as code too: they do in Markdown, not in plain text, where tags are text.
    explicit FenceTracker(bool withLiteralHTML = false) : withLiteralHTML(withLiteralHTML) {}
    bool withLiteralHTML;
    bool open = false;
    char fenceChar = 0;
    std::size_t fenceLength = 0;
    std::string_view htmlEnd;  // the closing tag of the literal HTML block the lines are in
    // Whether `line`, the next line, belongs to a fenced code block (fence lines included).
    bool marks(std::string_view line);
};

// True for every line inside a fenced code block (fence lines included), and inside a literal
// HTML block when `withLiteralHTML`.
std::vector<bool> fenceMask(const std::vector<std::string>& lines, bool withLiteralHTML = false);
std::vector<bool> fenceMask(const std::vector<std::string_view>& lines, bool withLiteralHTML = false);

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

// The list marker at the start of `rest` ("-", "*" or "+", or up to nine digits and "." or
// ")", then a space), as its width with the spaces after it; 0 when there is none.
std::size_t listMarkerWidth(std::string_view rest);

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
