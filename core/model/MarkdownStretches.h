#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace nivlet::MarkdownExtras {

// Markdown cut into stretches the parser may read one at a time. Only for text in which a blank
// line outside fenced code closes every block open before it: no line may open a list, a block
// quote, an HTML block, indented code or a link definition (plain text whose markup characters
// are all escaped and whose indentation is dropped). In such text each stretch parses to the
// nodes the whole text gives for it.
struct Stretches {
    // Where each stretch ends (the start of the next); the last is the text's size. Each
    // stretch but the last holds at least the bytes asked for and ends after a blank line.
    std::vector<std::size_t> ends;
    // Lines that begin a run of non-blank lines: about the number of blocks the text gives.
    std::size_t paragraphs = 0;
};

Stretches stretches(std::string_view text, std::size_t minimumBytes);

}  // namespace nivlet::MarkdownExtras
