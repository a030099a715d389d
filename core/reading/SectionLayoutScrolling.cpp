// The scrolling queries of a typeset section: which token is at a height, which tokens a band
// shows, where to scroll to show a token, and snapping a height to a line's top.

#include <algorithm>
#include <cmath>
#include <vector>

#include "reading/SectionExtent.h"
#include "reading/SectionLayout.h"

namespace nivlet {

std::optional<std::int64_t> SectionLayout::firstToken() const {
    for (const Box& box : boxes)
        if (!box.tokens.empty()) return box.tokens.lower;
    return std::nullopt;
}

std::optional<std::int64_t> SectionLayout::lastToken() const {
    for (auto box = boxes.rbegin(); box != boxes.rend(); ++box)
        if (!box->tokens.empty()) return box->tokens.upper - 1;
    return std::nullopt;
}

std::optional<std::int64_t> SectionLayout::tokenAtY(double y) const {
    for (const Box& box : boxes) {
        if (box.tokens.empty() || !(box.frame.maxY() > y)) continue;
        if (box.lines.empty()) return box.tokens.lower;
        for (std::int64_t index = box.lines.lower; index < box.lines.upper; ++index) {
            const Line& line = lines[static_cast<std::size_t>(index)];
            if (line.rect.maxY() > y && !line.words.empty()) return line.words.front().token;
        }
    }
    return lastToken();
}

double SectionLayout::top(std::int64_t showing, const SectionExtent& extent) const {
    if (showing == firstToken()) return extent.least();
    const std::optional<Rect> shown = rect(showing);
    if (!shown) return extent.least();
    return extent.clamped(shown->minY() - SectionExtent::readingLine * extent.viewport);
}

namespace {
// The first line whose bottom lies below the height: lines come top to bottom without
// overlapping, so a binary search finds it (a height that is not a number finds none).
std::vector<SectionLayout::Line>::const_iterator firstLineEndingBelow(const std::vector<SectionLayout::Line>& lines,
                                                                      double y) {
    return std::partition_point(lines.begin(), lines.end(),
                                [&](const SectionLayout::Line& line) { return !(line.rect.maxY() > y); });
}
}  // namespace

double SectionLayout::lineTop(double y) const {
    if (!(y > 0)) return y;  // also a height that is not a number
    const auto line = firstLineEndingBelow(lines, y);
    if (line == lines.end()) return y;
    return y >= line->rect.minY() ? line->rect.minY() : y;
}

std::optional<IndexSpan> SectionLayout::tokensBetween(double top, double bottom) const {
    std::optional<std::int64_t> first;
    std::optional<std::int64_t> last;
    const auto overlaps = [&](const Rect& rect) { return rect.maxY() > top && rect.minY() < bottom; };
    for (const Box& box : boxes) {
        if (box.tokens.empty() || !overlaps(box.frame)) continue;
        if (box.lines.empty()) {
            if (!first) first = box.tokens.lower;
            last = box.tokens.upper - 1;
            continue;
        }
        for (std::int64_t index = box.lines.lower; index < box.lines.upper; ++index) {
            const Line& line = lines[static_cast<std::size_t>(index)];
            if (line.words.empty() || !overlaps(line.rect)) continue;
            if (!first) first = line.words.front().token;
            last = line.words.back().token;
        }
    }
    if (!first || !last || *last < *first) return std::nullopt;
    return IndexSpan{*first, *last + 1};
}

std::optional<std::int64_t> SectionLayout::lineIndexContaining(std::int64_t token) const {
    const Place* place = placeOf(token);
    return place ? place->line : std::nullopt;
}

std::optional<std::int64_t> SectionLayout::lineIndexAtOrBelow(double y) const {
    if (lines.empty()) return std::nullopt;
    const auto line = firstLineEndingBelow(lines, y);
    return static_cast<std::int64_t>(line == lines.end() ? lines.size() - 1 : line - lines.begin());
}

}  // namespace nivlet
