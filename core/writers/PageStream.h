#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Block.h"

namespace nivlet {

// The Markdown of a page as a model streams it, and the part of it the reader may see: while it
// streams, nothing before the page's level 1 heading, nothing of an unfinished paragraph or an
// unclosed code fence, and not the last complete block, which may still grow. Once the stream
// has ended, the whole text.
//
// A streaming page is asked for after every line, so the stream keeps what no later text can
// change: blocks that ended before a paragraph started at the margin after a blank line are
// parsed once and kept, and only the text after them is parsed again. Text whose meaning can
// reach back (link definitions, footnotes, HTML, `$$` math) is parsed whole instead, and once
// that unsettled text is long it is parsed again only after it has grown by an eighth, so a
// page costs time in proportion to its length whatever the model writes.
class PageStream {
public:
    struct Page {
        std::optional<std::string> title;  // the first level 1 heading's text, trimmed
        std::vector<Block> blocks;         // the body, without the title's block
        bool operator==(const Page&) const = default;
    };

    PageStream() = default;
    explicit PageStream(std::string_view text) { append(text); }
    bool operator==(const PageStream& other) const { return text_ == other.text_; }

    const std::string& text() const { return text_; }
    void append(std::string_view piece);
    void clear();
    // Forgets what was never settled, so that the next piece starts a new block after the
    // settled text (or the text starts again when nothing was settled).
    void dropUnshown();
    // The page of the settled text: the whole text when `final`, else what can no longer change.
    // It stays valid until the stream next changes.
    const Page& page(bool final);

    // Whether a line may hold something whose meaning crosses blocks (a link or footnote
    // definition, HTML, `$$` math): once one is seen, the stream parses its whole text again.
    static bool reachesAcrossBlocks(std::string_view line);

    // The text up to its last blank line, without an unclosed fence (backticks or tildes) and
    // what follows it.
    std::string settled() const { return text_.substr(0, settledEnd()); }

private:
    // The fence state of whole lines up to `scanned`, a line start.
    struct FenceScan {
        std::size_t scanned = 0;
        char open = 0;  // the open fence's character, 0 when none is open
        std::size_t openLength = 0;
        std::size_t openedAt = 0;  // the open fence line's start
    };
    // Where the text may be cut into pieces parsed apart: what the lines up to `scanned` showed.
    struct CutScan {
        FenceScan fence;
        bool afterBlankLine = true;
        std::size_t lastCut = 0;   // a line start no earlier block reaches past
        bool reachesBack = false;  // a construct whose meaning crosses cuts was seen
    };

    std::size_t settledEnd() const;
    void scanSettling();
    void scanCuts(std::size_t end);
    std::vector<Block> streamingBlocks(std::size_t end);

    std::string text_;
    std::size_t lastBlankLine_ = std::string::npos;  // the last "\n\n"'s offset
    FenceScan settling_;                             // lines before the last blank line, loosely
    CutScan cuts_;
    std::vector<Block> kept_;  // the blocks of the text before `keptEnd_`
    std::size_t keptEnd_ = 0;
    std::size_t parsedEnd_ = std::string::npos;  // the settled end the last page was made of
    std::size_t parsedTail_ = 0;                 // bytes parsed again for that page
    Page page_;
};

}  // namespace nivlet
