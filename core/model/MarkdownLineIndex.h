#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nivlet::MarkdownExtras {

// Bytes the pre-pass looks for before it looks at a line itself: a line without them cannot
// concern the pass that asks.
enum LineMark : std::uint8_t {
    pipeMark = 1 << 0,          // '|': table rows
    openBracketMark = 1 << 1,   // '[': links, reference definitions, footnotes
    closeBracketMark = 1 << 2,  // ']'
    dollarMark = 1 << 3,        // '$': "$$" formulas
    angleMark = 1 << 4,         // '<': SVG drawings
    tildeMark = 1 << 5,         // '~': fences of tildes
    nonASCIIMark = 1 << 6,      // any byte from 0x80: the only lines whose UTF-8 needs checking
};

struct IndexedLine {
    std::string_view text;
    bool fenced = false;  // in fenced code or a literal HTML block (fence and tag lines included)
    std::uint8_t marks = 0;

    bool has(std::uint8_t mark) const { return (marks & mark) != 0; }
};

// The lines of a text as views (split at every line break, empty lines kept), each with whether it
// stands in fenced code or a literal HTML block and which marked bytes it holds. One walk over the
// text serves every pass of the pre-pass; each pass then looks only at the lines that can concern it.
class LineIndex {
public:
    explicit LineIndex(std::string_view text);

    std::string_view text() const { return text_; }
    const std::vector<IndexedLine>& lines() const { return lines_; }
    // The marks of all lines together.
    std::uint8_t marks() const { return marks_; }
    bool has(std::uint8_t mark) const { return (marks_ & mark) != 0; }
    // Whether every line break is a line feed, so joining the lines with "\n" gives the text back.
    bool lineFeedsOnly() const { return lineFeedsOnly_; }
    // Whether the text is well-formed UTF-8. Line breaks are whole characters, so the text is
    // exactly when each line is, and only lines with bytes from 0x80 are decoded.
    bool isValidUTF8() const;

private:
    std::string_view text_;
    std::vector<IndexedLine> lines_;
    std::uint8_t marks_ = 0;
    bool lineFeedsOnly_ = true;
};

// Lines given one by one (a pass's output), marked and followed through fences as the index does.
std::vector<IndexedLine> indexedLines(const std::vector<std::string_view>& lines);

// The rewriting passes of the pre-pass, each over marked lines (their fenced flags are the fence
// mask). Each gives the lines it writes as views (into the text, into constant strings, or into
// `made`, a deque, so adding a line moves no other), or nothing when it changes no line.
std::optional<std::vector<std::string_view>> wrappingSVG(const std::vector<IndexedLine>& lines);
std::optional<std::vector<std::string_view>> mathFences(const std::vector<IndexedLine>& lines);
std::optional<std::vector<std::string_view>> footnotes(const std::vector<IndexedLine>& lines,
                                                       std::deque<std::string>& made);

}  // namespace nivlet::MarkdownExtras
