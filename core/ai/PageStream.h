#pragma once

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
struct PageStream {
    struct Page {
        std::optional<std::string> title;  // the first level 1 heading's text, trimmed
        std::vector<Block> blocks;         // the body, without the title's block
        bool operator==(const Page&) const = default;
    };

    std::string text;

    PageStream() = default;
    explicit PageStream(std::string text) : text(std::move(text)) {}
    bool operator==(const PageStream&) const = default;

    void append(std::string_view piece) { text += piece; }
    // Forgets what was never settled, so that the next piece starts a new block after the
    // settled text (or the text starts again when nothing was settled).
    void dropUnshown();
    // The page of the settled text: the whole text when `final`, else what can no longer change.
    Page page(bool final) const;

    // The text up to its last blank line, without an unclosed fence (backticks or tildes) and
    // what follows it.
    std::string settled() const;
};

}  // namespace nivlet
