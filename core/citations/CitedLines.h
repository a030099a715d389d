#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/SourceRef.h"
#include "platform/Text.h"

// The lines a file reference of a written page cites, read back from the live linked folder
// for the reader: the cited lines with context around them, the cited ones marked, and where
// the quote stands on each. When the quote has moved the window follows it; when it is gone
// the old place is shown as gone; when nothing can be shown, a short reason says why.
namespace nivlet::CitedLines {

// The usual number of context lines on each side.
inline constexpr std::int64_t context = 6;
// The largest file shown.
inline constexpr std::uint64_t maxBytes = std::uint64_t{64} << 20;

struct Line {
    std::int64_t number = 0;  // from 1
    std::string text;
    bool isCited = false;
    std::optional<Text::Range> quote;  // UTF-16, on lines the quote touches
    bool operator==(const Line&) const = default;
};

// The quote was found; the window is around it.
struct Found {
    std::vector<Line> lines;
    bool operator==(const Found&) const = default;
};
// The quote is nowhere in the file; the window is around the cited lines.
struct QuoteGone {
    std::vector<Line> lines;
    bool operator==(const QuoteGone&) const = default;
};
// Why the lines cannot be shown.
struct Unavailable {
    std::string reason;
    bool operator==(const Unavailable&) const = default;
};

using Reading = std::variant<Found, QuoteGone, Unavailable>;

// Reads what `reference` cites in the linked folder at `folder` (nothing for a reference
// that does not come from a folder), with `around` lines of context on each side. Files are
// opened beneath the folder without following links. Never throws.
Reading read(const SourceRef& reference, const std::optional<std::string>& folder, std::int64_t around = context);

// The reading made from a file's lines.
Reading reading(const std::vector<std::string>& lines, const SourceRef& reference, std::int64_t around);

}  // namespace nivlet::CitedLines
