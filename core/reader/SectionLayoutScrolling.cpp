// The scrolling queries of a typeset section: which token is at a height, which tokens a band
// shows, where to scroll to show a token, and snapping a height to a line's top.

#include <cmath>

#include "reader/SectionExtent.h"
#include "reader/SectionLayout.h"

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

double SectionLayout::lineTop(double y) const {
    if (!(y > 0)) return y;  // also a height that is not a number
    for (const Line& line : lines) {
        if (!(line.rect.maxY() > y)) continue;
        return y >= line.rect.minY() ? line.rect.minY() : y;
    }
    return y;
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
    for (std::size_t index = 0; index < lines.size(); ++index)
        if (lines[index].rect.maxY() > y) return static_cast<std::int64_t>(index);
    return static_cast<std::int64_t>(lines.size()) - 1;
}

}  // namespace nivlet
