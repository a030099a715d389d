/*
 * Builds the collapsed form of lines and searches it, and separately matches whole lines. add()
 * takes the lines in order and carries a pending space from one to the next; range() finds a
 * needle among the characters, and firstLine() and lineRanges() lead a match back to the source
 * through places, which must stay parallel to characters. placeStarts() works on trimmed lines
 * instead, so white space inside a line counts there.
 */
#include "citations/CollapsedText.h"

#include <algorithm>

namespace nivlet {

namespace {

// UTF-16 units of a valid UTF-8 text: one per scalar, two for one outside the BMP.
std::int32_t utf16Units(std::string_view text) {
    std::int32_t units = 0;
    for (unsigned char byte : text) {
        // Continuation bytes are skipped, and a lead byte from 0xF0 up starts a four-byte scalar,
        // which takes a surrogate pair. So é (C3 A9) gives 1 and an emoji (F0 9F 98 80) gives 2.
        if ((byte & 0xC0) != 0x80) ++units;
        if (byte >= 0xF0) ++units;
    }
    return units;
}

}  // namespace

// Line breaks inside the quote are white space like any other, so a quote of several lines
// collapses to the same characters as those lines given one by one.
CollapsedText CollapsedText::ofQuote(std::string_view quote) {
    const std::string_view lines[] = {quote};
    return CollapsedText(lines);
}

// A space is written only when a visible character follows, so none ends up at either end. The
// lines "  ab" and "c" become a, b, space, c, with places (0, 2-3), (0, 3-4), none and (1, 0-1).
void CollapsedText::add(std::string_view line, std::int64_t index) {
    std::int32_t offset = 0;
    auto take = [&](std::string_view character) {
        // Units are counted before composition, since offsets refer to the line as given: an e
        // followed by a combining accent is stored as one é but covers two units.
        const std::int32_t units = utf16Units(character);
        const bool blank = character.size() == 1 ? Text::isWhiteSpace(static_cast<unsigned char>(character[0]))
                                                 : Text::isWhiteSpace(Text::firstScalar(character));
        if (blank) {
            if (!characters.empty()) spacePending_ = true;
        } else {
            if (spacePending_) {
                characters.emplace_back(" ");
                places.emplace_back(std::nullopt);
            }
            characters.push_back(Text::isASCII(character) ? std::string(character) : Text::nfc(character));
            places.emplace_back(Place{index, offset, offset + units});
            spacePending_ = false;
        }
        offset += units;
    };
    if (Text::isASCII(line)) {
        // Every ASCII character is a character of its own, but for a carriage return
        // followed by a line feed, which are both white space anyway.
        for (std::size_t at = 0; at < line.size(); ++at) take(line.substr(at, 1));
    } else {
        const std::vector<std::size_t> bounds = Text::graphemeBoundaries(line);
        for (std::size_t k = 0; k + 1 < bounds.size(); ++k) take(line.substr(bounds[k], bounds[k + 1] - bounds[k]));
    }
    // The end of a line separates words like white space does; without this, the last word of one
    // line would join the first of the next.
    if (!characters.empty()) spacePending_ = true;
}

std::size_t CollapsedText::nonSpaceCount() const {
    return static_cast<std::size_t>(std::count_if(places.begin(), places.end(), [](const auto& p) { return p.has_value(); }));
}

std::optional<CollapsedText::Match> CollapsedText::range(const std::vector<std::string>& needle) const {
    if (needle.empty() || needle.size() > characters.size()) return std::nullopt;
    // Knuth-Morris-Pratt: a quote and a file are outside input, and a plain search over a long
    // run of one character with a long quote of it compares quote times file characters.
    std::vector<std::size_t> border(needle.size(), 0);
    // border[k] is the length of the longest proper prefix of the needle that also ends at k; for
    // a, a, b it is 0, 1, 0.
    for (std::size_t at = 1, length = 0; at < needle.size();) {
        if (needle[at] == needle[length]) border[at++] = ++length;
        else if (length > 0) length = border[length - 1];
        else border[at++] = 0;
    }
    // The position in the text never moves back. Seeking aab in aaab, the third a fails against b,
    // matched falls from 2 to 1, the same a then matches, and b completes Match{1, 4}.
    for (std::size_t at = 0, matched = 0; at < characters.size();) {
        if (characters[at] == needle[matched]) {
            ++at;
            if (++matched == needle.size()) return Match{at - matched, at};
        } else if (matched > 0) {
            matched = border[matched - 1];
        } else {
            ++at;
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> CollapsedText::firstLine(Match match) const {
    for (std::size_t at = match.start; at < match.end && at < places.size(); ++at)
        if (places[at]) return places[at]->line;
    return std::nullopt;
}

std::map<std::int64_t, Text::Range> CollapsedText::lineRanges(Match match) const {
    std::map<std::int64_t, std::pair<std::int32_t, std::int32_t>> spans;
    for (std::size_t at = match.start; at < match.end && at < places.size(); ++at) {
        if (!places[at]) continue;
        const Place& place = *places[at];
        // The span runs from the first to the last matched character of a line, so white space
        // between them is covered: "foo bar" found in "  foo bar" gives from 2 to 9, which is
        // stored as start 2, length 7.
        auto [entry, fresh] = spans.try_emplace(place.line, place.from, place.to);
        if (!fresh) {
            entry->second.first = std::min(entry->second.first, place.from);
            entry->second.second = std::max(entry->second.second, place.to);
        }
    }
    std::map<std::int64_t, Text::Range> ranges;
    for (const auto& [line, span] : spans) ranges[line] = Text::Range{span.first, span.second - span.first};
    return ranges;
}

namespace {

// The lines trimmed of white space at both ends, blank ones left out, each with its index.
std::vector<std::pair<std::string_view, std::int64_t>> trimmedNonBlank(const std::vector<std::string>& lines) {
    std::vector<std::pair<std::string_view, std::int64_t>> kept;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string_view trimmed = Text::trimmed(lines[k], Text::isWhitespaceOrNewline);
        if (!trimmed.empty()) kept.emplace_back(trimmed, static_cast<std::int64_t>(k));
    }
    return kept;
}

}  // namespace

std::vector<std::int64_t> placeStarts(const std::vector<std::string>& cited, const std::vector<std::string>& lines) {
    const auto fingerprint = trimmedNonBlank(cited);
    const auto body = trimmedNonBlank(lines);
    std::vector<std::int64_t> starts;
    // Empty cited lines must stop here: they would compare equal at each position, up to one past
    // the last line.
    if (fingerprint.empty() || body.size() < fingerprint.size()) return starts;
    const auto sameText = [](const auto& a, const auto& b) { return a.first == b.first; };
    // Indexes refer to the original lines, blank ones included. Citing x, y in the lines x, blank,
    // y, x, y gives starts 0 and 3.
    for (std::size_t j = 0; j + fingerprint.size() <= body.size(); ++j)
        if (std::equal(fingerprint.begin(), fingerprint.end(), body.begin() + static_cast<std::ptrdiff_t>(j), sameText))
            starts.push_back(body[j].second);
    return starts;
}

std::int64_t placeCount(const std::vector<std::string>& cited, const std::vector<std::string>& lines) {
    return static_cast<std::int64_t>(placeStarts(cited, lines).size());
}

}  // namespace nivlet
