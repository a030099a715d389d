/*
 * Answers where tokens sit in a typeset section and which word or card a point meets, without
 * changing the layout. Lookups of a single token go through placeOf, whose indices lead into
 * boxes, lines and words. Range queries walk the boxes and the lines each one spans, while word
 * queries by point pick a line by y and then a word by x. The searches by y depend on lines being
 * sorted from top to bottom.
 */
#include "reading/SectionLayout.h"

#include <algorithm>

#include "reading/WordRange.h"

namespace nivlet {

namespace {

// The stretch of a line's words whose tokens (or sentences) `holds` accepts, at full line height.
template <class Holds>
std::optional<Rect> stretch(const SectionLayout::Line& line, Holds holds) {
    const SectionLayout::Word* first = nullptr;
    const SectionLayout::Word* last = nullptr;
    // Only the outermost accepted words matter, so refused words and gaps between them are covered
    // too. Accepted words at 0-20 and 45-60 give one stretch from 0 to 60, which relies on
    // left-to-right order.
    for (const SectionLayout::Word& word : line.words) {
        if (!holds(word)) continue;
        if (!first) first = &word;
        last = &word;
    }
    if (!first) return std::nullopt;
    return Rect::edges(first->rect.minX(), line.rect.minY(), last->rect.maxX(), line.rect.maxY());
}

Rect cardRect(const SectionLayout::Box& box) { return box.media.value_or(box.frame); }

// How far the value lies outside [low, high): 0 inside.
double distanceOutside(double value, double low, double high) {
    // With bounds 10 and 20, a value of 7 gives 3, 15 gives 0 and 26 gives 6; the upper bound
    // itself also gives 0.
    return value < low ? low - value : std::max(0.0, value - high);
}

}  // namespace

const SectionLayout::Place* SectionLayout::placeOf(std::int64_t token) const {
    if (!tokens.contains(token)) return nullptr;
    // Places are stored relative to the section's first token: with `tokens.lower` at 100, token
    // 105 reads entry 5. An entry may be absent, so callers must expect null.
    const std::size_t at = static_cast<std::size_t>(token - tokens.lower);
    if (at >= places.size() || !places[at]) return nullptr;
    return &*places[at];
}

const SectionLayout::Box* SectionLayout::boxOf(std::int64_t block) const {
    for (const Box& box : boxes)
        if (box.block == block) return &box;
    return nullptr;
}

const SectionLayout::Box* SectionLayout::boxContaining(std::int64_t token) const {
    const Place* place = placeOf(token);
    // The stored index is used unchecked, so places must be rebuilt whenever boxes are reordered
    // or removed.
    return place ? &boxes[static_cast<std::size_t>(place->box)] : nullptr;
}

const SectionLayout::Line* SectionLayout::lineContaining(std::int64_t token) const {
    const Place* place = placeOf(token);
    return place && place->line ? &lines[static_cast<std::size_t>(*place->line)] : nullptr;
}

std::optional<Rect> SectionLayout::rect(std::int64_t token, std::optional<std::int64_t> row) const {
    const Place* place = placeOf(token);
    if (!place) return std::nullopt;
    // A word ignores `row`. For a card, a row outside the table falls back to the card's whole
    // rectangle.
    if (place->line && place->word)
        return lines[static_cast<std::size_t>(*place->line)].words[static_cast<std::size_t>(*place->word)].rect;
    const Box& box = boxes[static_cast<std::size_t>(place->box)];
    if (row && *row >= 0 && *row < static_cast<std::int64_t>(box.rows.size()))
        return box.rows[static_cast<std::size_t>(*row)];
    return cardRect(box);
}

std::vector<Rect> SectionLayout::rects(std::int64_t first, std::int64_t last, std::optional<std::int64_t> row) const {
    std::vector<Rect> found;
    if (last < first) return found;
    // A row has meaning only when the range is a single card; a longer range covers each card
    // whole. A single word goes on to the general walk below.
    if (first == last) {
        const Place* place = placeOf(first);
        if (place && !place->line) {
            if (std::optional<Rect> card = rect(first, row)) found.push_back(*card);
            return found;
        }
    }
    for (const Box& box : boxes) {
        // `last` is inclusive but the box's upper token is not: a box holding 10 up to 15 is
        // skipped for a range starting at 15.
        if (!(last >= box.tokens.lower && first < box.tokens.upper)) continue;
        if (box.lines.empty()) {
            found.push_back(cardRect(box));
            continue;
        }
        for (std::int64_t index = box.lines.lower; index < box.lines.upper; ++index) {
            const auto inRange = [&](const Word& word) { return word.token >= first && word.token <= last; };
            if (std::optional<Rect> part = stretch(lines[static_cast<std::size_t>(index)], inRange))
                found.push_back(*part);
        }
    }
    return found;
}

std::vector<Rect> SectionLayout::rects(const WordRange& range) const { return rects(range.first, range.last, range.row); }

std::vector<Rect> SectionLayout::rectsOfSentence(std::int64_t sentence) const {
    std::vector<Rect> found;
    // A word without a sentence never matches, since an absent value differs from any number.
    const auto inSentence = [&](const Word& word) { return word.sentence == sentence; };
    for (const Line& line : lines)
        if (std::optional<Rect> part = stretch(line, inSentence)) found.push_back(*part);
    return found;
}

// Binary search works because lines do not overlap. A line includes its top edge but not its
// bottom one, so with lines at 0-20 and 20-40 a point at 20 belongs to the second.
std::optional<std::int64_t> SectionLayout::word(Point p) const {
    std::int64_t low = 0;
    std::int64_t high = static_cast<std::int64_t>(lines.size()) - 1;
    while (low <= high) {
        const std::int64_t middle = low + (high - low) / 2;
        const Line& line = lines[static_cast<std::size_t>(middle)];
        if (p.y < line.rect.minY()) {
            high = middle - 1;
        } else if (p.y >= line.rect.maxY()) {
            low = middle + 1;
        } else {
            for (const Word& word : line.words)
                if (word.rect.minX() <= p.x && p.x < word.rect.maxX()) return word.token;
            // No other line can hold this y, so a gap between words ends the search.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> SectionLayout::nearestWord(Point p) const {
    const auto lineDistance = [&](const Line& line) { return distanceOutside(p.y, line.rect.minY(), line.rect.maxY()); };
    // Lines that end above the point come nearer line by line, so of them only the last with
    // words can be the nearest (or an earlier one as near, which a walk from the top would keep):
    // the walk starts there instead of at the first line.
    const auto firstNotAbove = std::partition_point(lines.begin(), lines.end(),
                                                    [&](const Line& line) { return line.rect.maxY() < p.y; });
    const Line* kept = nullptr;
    double keptDistance = 0;
    for (auto line = firstNotAbove; line != lines.begin();) {
        --line;
        if (line->words.empty()) continue;
        const double d = lineDistance(*line);
        // Going upward, an equally near line replaces the kept one, which leaves the topmost of
        // them.
        if (kept && d != keptDistance) break;
        kept = &*line;
        keptDistance = d;
    }
    for (auto line = firstNotAbove; line != lines.end(); ++line) {
        if (line->words.empty()) continue;
        const double d = lineDistance(*line);
        // Lines only get farther once one starting below the point is farther than the kept one.
        if (kept && p.y < line->rect.minY() && d > keptDistance) break;
        // The strict comparison keeps the upper line on a tie: between lines at 0-20 and 30-50, a
        // point at 25 is 5 from both and stays with the first.
        if (!kept || d < keptDistance) {
            kept = &*line;
            keptDistance = d;
        }
    }
    if (!kept) return std::nullopt;
    const Word* nearest = nullptr;
    double nearestDistance = 0;
    for (const Word& word : kept->words) {
        const double d = distanceOutside(p.x, word.rect.minX(), word.rect.maxX());
        if (!nearest || d < nearestDistance) {
            nearest = &word;
            nearestDistance = d;
        }
    }
    // A kept line has at least one word, so `nearest` is set here.
    return nearest->token;
}

std::optional<SectionLayout::Hit> SectionLayout::card(Point p) const {
    for (const Box& box : boxes) {
        // Boxes with text lines are left to the word queries.
        if (!box.lines.empty() || !box.frame.contains(p)) continue;
        // A box without tokens, such as a separator, has nothing to report.
        if (box.tokens.empty()) return std::nullopt;
        // The card's first token stands for it, and the row stays absent when the point is on none
        // of the body rows.
        Hit hit{box.tokens.lower, std::nullopt};
        for (std::size_t row = 0; row < box.rows.size(); ++row)
            if (box.rows[row].contains(p)) {
                hit.row = static_cast<std::int64_t>(row);
                break;
            }
        return hit;
    }
    return std::nullopt;
}

}  // namespace nivlet
