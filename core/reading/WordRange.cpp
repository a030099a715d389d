/*
 * Checks whether a stored range of words still matches a reading plan, finds it again after the
 * document changed, and converts it to and from JSON. Re-anchoring tries the cheapest evidence
 * first: the recorded place in the blocks, then a search for the quote inside the same block. A
 * range is never altered in place; a settled one is returned as a new value.
 */
#include "reading/WordRange.h"

#include <cassert>

#include "reading/ReadingPlan.h"

namespace nivlet {

// Inclusive 3 to 5 becomes the half-open span 3 to 6.
IndexSpan WordRange::tokens() const {
    assert(first <= last);
    return {first, last + 1};
}

// The bounds are tested before the plan is asked for the text, since stored indices may be
// reversed, negative or past the end of a shorter plan.
bool WordRange::stands(const ReadingPlan& plan) const {
    if (first > last || first < 0 || last >= static_cast<std::int64_t>(plan.tokens.size())) return false;
    return Text::canonicallyEqual(plan.quoteOf(first, last, row), quote);
}

std::optional<WordRange> WordRange::settled(const ReadingPlan& plan) const {
    if (!place) {
        // An anchor stored before places were kept gains one once its words are found.
        if (!stands(plan)) return std::nullopt;
        // The quote is taken afresh from the plan, so it may differ in bytes from the stored one
        // while being canonically equal.
        return WordRange(first, last, plan.quoteOf(first, last, row), row, plan.place(first, last));
    }
    // Both end blocks must still be in the plan; if either id is gone, so is the range.
    const auto start = plan.tokensOf(place->block);
    const auto end = plan.tokensOf(place->endBlock);
    if (!start || !end) return std::nullopt;

    // Places count from the start of their block, so they survive edits elsewhere: with a block
    // now starting at token 40, word 3 gives token 43.
    const WordRange candidate(start->lower + place->word, end->lower + place->endWord, quote, row, place);
    // The quote alone isn't enough: a stored word position beyond its block would land on a
    // neighbour's tokens.
    if (start->contains(candidate.first) && end->contains(candidate.last) && candidate.stands(plan)) return candidate;

    // Words moved inside their one block: look for the quote there. Ranges over two blocks or
    // on a table row are not searched for.
    if (place->block != place->endBlock || row) return std::nullopt;
    // The old position picks among repeats of the quote within the block.
    const auto found = plan.nearestOccurrence(quote, *start, candidate.first);
    if (!found) return std::nullopt;
    return plan.wordRange(found->first, found->second, std::nullopt);
}

// Ends are inclusive, so 2 to 4 and 4 to 6 overlap while 2 to 4 and 5 to 7 don't. The row matters
// only when both ranges have one.
bool WordRange::overlaps(const WordRange& other) const {
    if (last < other.first || other.last < first) return false;
    if (first == last && other.first == other.last && row && other.row) return *row == *other.row;
    return true;
}

ordered_json WordRange::Place::toJson() const {
    ordered_json out = ordered_json::object();
    out["block"] = block;
    out["word"] = word;
    out["endBlock"] = endBlock;
    out["endWord"] = endWord;
    return out;
}

WordRange::Place WordRange::Place::fromJson(const ordered_json& value) {
    Json::asObject(value, "a place");
    return Place{Json::requiredString(value, "block"), Json::requiredInt(value, "word"),
                 Json::requiredString(value, "endBlock"), Json::requiredInt(value, "endWord")};
}

ordered_json WordRange::toJson() const {
    ordered_json out = ordered_json::object();
    out["first"] = first;
    out["last"] = last;
    out["quote"] = quote;
    // An absent row or place writes no key at all, and reading takes a missing key as absent
    // again.
    if (row) out["row"] = *row;
    if (place) out["place"] = place->toJson();
    return out;
}

// The order of the two indices isn't checked here, so a decoded range must pass the check against
// a plan before its span is taken.
WordRange WordRange::fromJson(const ordered_json& value) {
    Json::asObject(value, "a word range");
    std::optional<Place> place;
    if (const auto* stored = Json::optional(value, "place")) place = Place::fromJson(*stored);
    return WordRange(Json::requiredInt(value, "first"), Json::requiredInt(value, "last"),
                     Json::requiredString(value, "quote"), Json::optionalInt(value, "row"), std::move(place));
}

std::string WordRange::encoded() const { return Json::write(toJson()); }

WordRange WordRange::decoded(std::string_view json) {
    const auto value = Json::parseOrdered(json);
    if (!value) throw DecodingError("The given data was not valid JSON.");
    return fromJson(*value);
}

}  // namespace nivlet
