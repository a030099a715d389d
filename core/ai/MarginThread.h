#pragma once

#include <string>
#include <vector>

namespace nivlet {

// A note or conversation in the margin of a document. Only the figure a margin message carries
// lives here so far; the figure checks read it.
struct MarginThread {
    // One figure of a margin message.
    struct Figure {
        std::string title;
        std::string note;     // may be empty
        std::string caption;
        std::string source;   // the figure's self-contained HTML
        std::vector<std::string> sentences;  // ids of the given sentences the figure draws
    };
};

}  // namespace nivlet
