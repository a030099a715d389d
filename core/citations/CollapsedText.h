#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Text.h"

namespace nivlet {

// The visible characters of a run of lines, with every stretch of white space and line
// breaks between two of them made one space and none at the ends; each visible character
// remembers the line and the UTF-16 offsets it came from. Quotes copied by a model or a
// reader rarely keep a file's line breaks and indentation, so quotes are sought in this form.
struct CollapsedText {
    // Where a visible character stands: its line (0-based within the lines given) and its
    // UTF-16 offsets within that line, end exclusive.
    struct Place {
        std::int64_t line = 0;
        std::int32_t from = 0;
        std::int32_t to = 0;
        bool operator==(const Place&) const = default;
    };
    // A match: positions in `characters`, end exclusive.
    struct Match {
        std::size_t start = 0;
        std::size_t end = 0;
        bool operator==(const Match&) const = default;
    };

    // User-perceived characters, each in canonical composition (NFC) so that equal
    // characters compare equal byte for byte; a space the collapsing put in is " ".
    std::vector<std::string> characters;
    // One for each character; nothing for a space the collapsing put in.
    std::vector<std::optional<Place>> places;

    CollapsedText() = default;
    template <class Lines>
    explicit CollapsedText(const Lines& lines) {
        std::int64_t index = 0;
        for (const auto& line : lines) add(std::string_view(line), index++);
    }
    // A quote, collapsed as the one-line list holding it.
    static CollapsedText ofQuote(std::string_view quote);

    std::size_t nonSpaceCount() const;
    // The leftmost occurrence of `needle` (another collapsed text's characters); nothing for
    // an empty needle or one longer than this text.
    std::optional<Match> range(const std::vector<std::string>& needle) const;
    // The line of the first character of `match` that has a place.
    std::optional<std::int64_t> firstLine(Match match) const;
    // For each line the match touches, the UTF-16 range it covers there.
    std::map<std::int64_t, Text::Range> lineRanges(Match match) const;

private:
    void add(std::string_view line, std::int64_t index);
    bool spacePending_ = false;
};

// How many times the cited lines stand in a file's lines: both trimmed of white space at
// their ends and without their blank lines, the count of positions (overlapping ones too)
// where the cited lines follow one another line for line. Indentation and blank lines do not
// matter; cited lines that are all blank stand nowhere.
std::int64_t placeCount(const std::vector<std::string>& cited, const std::vector<std::string>& lines);
// Where those places are: for each, the 0-based index in `lines` of the line it begins on
// (its first line that is not blank), in file order.
std::vector<std::int64_t> placeStarts(const std::vector<std::string>& cited, const std::vector<std::string>& lines);

}  // namespace nivlet
