#include "model/MarkdownStretches.h"

#include "model/MarkdownExtras.h"

namespace nivlet::MarkdownExtras {

namespace {

bool isBlank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// The parser skips a byte order mark at the start of its input only, so a stretch may not
// begin with one that the whole text holds at a line's start.
bool startsWithByteOrderMark(std::string_view text) { return text.starts_with("\xEF\xBB\xBF"); }

}  // namespace

Stretches stretches(std::string_view text, std::size_t minimumBytes) {
    Stretches out;
    FenceTracker fence;
    std::size_t stretchStart = 0;
    bool afterBlank = true;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t feed = text.find('\n', start);
        const std::size_t next = feed == std::string_view::npos ? text.size() : feed + 1;
        const std::string_view line = text.substr(start, next - start - (feed == std::string_view::npos ? 0 : 1));
        const bool fenced = fence.marks(line);
        const bool blank = !fenced && isBlank(line);
        if (!blank && afterBlank) ++out.paragraphs;
        afterBlank = blank;
        if (blank && next < text.size() && next - stretchStart >= minimumBytes &&
            !startsWithByteOrderMark(text.substr(next))) {
            out.ends.push_back(next);
            stretchStart = next;
        }
        start = next;
    }
    out.ends.push_back(text.size());
    return out;
}

}  // namespace nivlet::MarkdownExtras
