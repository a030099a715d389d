#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/Document.h"
#include "model/SourceRef.h"
#include "platform/Text.h"

// A cited passage of a library document read back for display: the cited block with a few
// blocks of context, where the quote stands in it, and the nearest heading above it.
namespace nivlet::DocumentPassage {

// The usual number of context blocks on each side.
inline constexpr std::int64_t context = 1;
inline constexpr std::string_view removed = "Document removed from the library";
inline constexpr std::string_view blockGone = "This passage is no longer in the document";

struct Part {
    std::string id;
    std::string text;  // the block's plain text
    bool isHeading = false;
    bool isCited = false;
    // Where the quote stands in `text` (UTF-16), one range per line it touches; only on the
    // cited block, and empty when the quote is not there.
    std::vector<Text::Range> quote;

    bool operator==(const Part&) const = default;
};

struct Passage {
    std::vector<Part> parts;        // in document order
    std::optional<std::string> heading;
    std::int64_t block = 0;         // the cited block's index among all the document's blocks
    bool operator==(const Passage&) const = default;
};

// What can be shown: the passage, or the reason it cannot be.
using Reading = std::variant<Passage, std::string>;

// Reads the passage `reference` cites in `document` (nothing when the library no longer holds
// it), with `around` blocks of context on each side. Blocks without text never take part.
Reading read(const SourceRef& reference, const std::optional<Document>& document, std::int64_t around = context);

// Where `quote` stands in a block's plain text, one range per line, lines in order.
std::vector<Text::Range> quoteRanges(std::string_view text, std::string_view quote);

}  // namespace nivlet::DocumentPassage
