/*
 * Finds whole-word uses of defined terms in a plan's text and records, for each section, which
 * terms from earlier sections it uses. A term is trimmed and checked, turned into a collation
 * search, and run over one block at a time; matches arrive as UTF-16 ranges and leave as token
 * indices. collectTermUses fills termUses, which termUsesIn and termUseAt only read, so it has to
 * run before them and again when sections or their terms change.
 */
#include <algorithm>
#include <memory>
#include <set>

#include <unicode/utf16.h>

#include "platform/CollationSearch.h"
#include "reading/ReadingPlan.h"
#include "reading/TextFolding.h"

namespace nivlet {

namespace {

using FoundRange = std::optional<std::pair<std::int64_t, std::int64_t>>;

// The view borrows the string's own buffer, so the string must outlive it and stay unmodified.
std::u16string_view unitsOf(const icu::UnicodeString& text) {
    return {text.getBuffer(), static_cast<std::size_t>(text.length())};
}

// A match stands as a whole word when no letter, mark or number touches it; half of a surrogate
// pair counts as a boundary.
bool isBoundary(char16_t unit) { return U16_IS_SURROGATE(unit) || !isAlphanumeric(unit); }

// Term searches over one plan: each block's text is converted to UTF-16 once, however many
// terms and sections look into it.
class TermFinder {
public:
    // Each block gets an empty slot here, filled when a search first needs it. The plan is held by
    // reference and must outlive the finder.
    explicit TermFinder(const ReadingPlan& plan) : plan_(plan), texts_(plan.document.blocks.size()) {}

    // The first whole-word match between tokens `from` and `through` of one block, as the word
    // tokens it overlaps.
    FoundRange occurrence(CollationSearch& search, std::int64_t from, std::int64_t through) {
        const auto& tokens = plan_.tokens;
        const auto count = static_cast<std::int64_t>(tokens.size());
        // The index checks come before either token is read. Both tokens must share a block
        // because their ranges are offsets into that one block's text.
        if (from < 0 || through < from || through >= count || tokens[from].block != tokens[through].block)
            return std::nullopt;
        const std::u16string_view text = blockText(tokens[from].block);
        const auto size = static_cast<std::int32_t>(text.size());
        const auto first = tokens.begin() + from, end = tokens.begin() + through + 1;
        FoundRange found;
        search.find(text, tokens[from].range.location, tokens[through].range.end(), [&](Text::Range match) {
            // The units just outside the match decide: "plan" found in "planet" is refused because
            // an "e" follows it. A match at either end of the block has no neighbour there to
            // test.
            if (match.location > 0 && !isBoundary(text[match.location - 1])) return false;
            if (match.end() < size && !isBoundary(text[match.end()])) return false;
            // The block's words stand in text order: the overlapping ones are consecutive.
            auto token = std::partition_point(
                first, end, [&](const ReadingPlan::Token& t) { return t.range.end() <= match.location; });
            // Starts at the first token ending after the match begins. With tokens at [0,4) and
            // [5,9) and a match at [5,9), the first is passed because 4 <= 5, and the second is
            // taken because 5 < 9.
            for (; token != end && token->range.location < match.end(); ++token) {
                if (token->kind != ReadingPlan::Token::Kind::word) continue;
                if (!found) found = {token->index, token->index};
                found->second = token->index;
            }
            // A match that overlaps no word token leaves `found` empty and is refused too.
            return found.has_value();
        });
        return found;
    }

    // The first occurrence in the span, walked in runs of one block; runs of cards and of
    // headings are passed over.
    FoundRange firstUse(CollationSearch& search, ReadingPlan::TokenSpan span) {
        const auto& tokens = plan_.tokens;
        // Clamping lets a caller pass a span reaching past the plan; one wholly outside it leaves
        // the loop nothing to do.
        span.lower = std::max<std::int64_t>(span.lower, 0);
        span.upper = std::min<std::int64_t>(span.upper, static_cast<std::int64_t>(tokens.size()));
        for (std::int64_t at = span.lower; at < span.upper;) {
            const ReadingPlan::Token& token = tokens[at];
            const Block& block = plan_.document.blocks[token.block];
            // The run stops at the block's end or the span's end, whichever comes first. If the
            // block ends at 12 and the span at 10, `last` is 9 and the next step ends the loop.
            const std::int64_t last = std::min(blockEnd(block, at), span.upper) - 1;
            // The kind of the run's first token decides for the whole run.
            if (token.kind == ReadingPlan::Token::Kind::word && !block.isHeading())
                if (FoundRange found = occurrence(search, at, last)) return found;
            at = last + 1;
        }
        return std::nullopt;
    }

private:
    std::u16string_view blockText(std::int64_t block) {
        auto& text = texts_[block];
        // The converted string stays in its slot for the finder's lifetime, so views handed out
        // earlier remain valid.
        if (!text) text = std::make_unique<icu::UnicodeString>(Text::toUTF16(plan_.document.blocks[block].text()));
        return unitsOf(*text);
    }

    // The index after the last token of the block holding token `at`.
    std::int64_t blockEnd(const Block& block, std::int64_t at) const {
        // The lookup goes by id, and with a repeated id it may return another block's span; the
        // test for `at` catches that.
        const auto span = plan_.tokensOf(block.id);
        if (span && span->contains(at)) return span->upper;
        std::int64_t end = at + 1;  // ids not unique: walk
        while (end < static_cast<std::int64_t>(plan_.tokens.size()) && plan_.tokens[end].block == plan_.tokens[at].block)
            ++end;
        return end;
    }

    const ReadingPlan& plan_;
    std::vector<std::unique_ptr<icu::UnicodeString>> texts_;
};

// Expects a term that usableTerm has accepted. collectTermUses keeps the result, so one search
// serves all later sections.
std::unique_ptr<CollationSearch> searchFor(std::string_view usableTerm) {
    const icu::UnicodeString pattern = Text::toUTF16(usableTerm);
    return std::make_unique<CollationSearch>(unitsOf(pattern));
}

}  // namespace

std::optional<std::string> ReadingPlan::usableTerm(std::string_view term) {
    const std::string_view trimmed = Text::trimmed(term, Text::isWhitespaceOrNewline);
    const icu::UnicodeString units = Text::toUTF16(trimmed);
    // Steps by code point, not by unit, so a letter stored as a surrogate pair is tested whole. A
    // term such as "..." yields nothing.
    for (std::int32_t i = 0; i < units.length(); i = units.moveIndex32(i, 1))
        if (isAlphanumeric(units.char32At(i))) return std::string(trimmed);
    return std::nullopt;
}

// The term is searched for as given, without trimming or checking; holds passes it through
// usableTerm first.
std::optional<std::pair<std::int64_t, std::int64_t>> ReadingPlan::occurrence(std::string_view term, std::int64_t from,
                                                                             std::int64_t through) const {
    TermFinder finder(*this);
    return finder.occurrence(*searchFor(term), from, through);
}

bool ReadingPlan::holds(std::string_view term, std::int64_t sentence) const {
    if (sentence < 0 || sentence >= static_cast<std::int64_t>(sentences.size())) return false;
    const TokenSpan words = sentences[sentence].tokens;
    const auto usable = usableTerm(term);
    if (words.empty() || !usable) return false;
    // The sentence's span excludes its upper token while occurrence includes `through`: a span of
    // 4 to 9 searches tokens 4 through 8.
    return occurrence(*usable, words.lower, words.upper - 1).has_value();
}

std::optional<std::pair<std::int64_t, std::int64_t>> ReadingPlan::firstUse(std::string_view term,
                                                                           TokenSpan span) const {
    const auto usable = usableTerm(term);
    if (!usable) return std::nullopt;
    TermFinder finder(*this);
    return finder.firstUse(*searchFor(*usable), span);
}

// Rebuilds termUses from nothing. Each section is searched before its own terms join `defined`, so
// a term defined in section 2 is first looked for in section 3.
void ReadingPlan::collectTermUses() {
    struct Defined {
        std::string term;  // as the defining section stores it
        std::int64_t sentence = 0;
        std::int64_t section = 0;
        std::unique_ptr<CollationSearch> search;  // absent for a term that can never match
    };
    std::vector<Defined> defined;
    std::set<std::string> folded;
    TermFinder finder(*this);
    termUses.clear();
    for (const Section& section : sections) {
        std::vector<TermUse> uses;
        for (Defined& term : defined) {
            if (!term.search) continue;
            // firstUse stops at the first match, so a section gets at most one use per term.
            if (const FoundRange found = finder.firstUse(*term.search, section.tokens))
                uses.push_back({term.term, term.section, term.sentence, section.index,
                                wordRange(found->first, found->second, std::nullopt)});
        }
        // Orders a section's uses by where they start; uses starting at the same word stay in
        // order of definition.
        std::stable_sort(uses.begin(), uses.end(),
                         [](const TermUse& a, const TermUse& b) { return a.words.first < b.words.first; });
        termUses.insert(termUses.end(), std::make_move_iterator(uses.begin()), std::make_move_iterator(uses.end()));

        // A term defined again later keeps its first definition.
        for (const Term& term : section.terms) {
            // The key is claimed even when the term proves unusable, so a later term with the same
            // folded form is skipped as well.
            if (!folded.insert(foldedText(Text::trimmed(term.term, Text::isWhitespaceOrNewline))).second) continue;
            const auto usable = usableTerm(term.term);
            defined.push_back({term.term, term.sentence, section.index, usable ? searchFor(*usable) : nullptr});
        }
    }
}

std::vector<ReadingPlan::TermUse> ReadingPlan::termUsesIn(const Section& section) const {
    std::vector<TermUse> out;
    std::copy_if(termUses.begin(), termUses.end(), std::back_inserter(out),
                 [&](const TermUse& use) { return use.section == section.index; });
    return out;
}

// Both ends of a use are inclusive. Where uses overlap, the one stored first wins. The pointer
// leads into termUses and is invalid once collectTermUses runs again.
const ReadingPlan::TermUse* ReadingPlan::termUseAt(std::int64_t token) const {
    const auto found = std::find_if(termUses.begin(), termUses.end(), [&](const TermUse& use) {
        return use.words.first <= token && token <= use.words.last;
    });
    return found == termUses.end() ? nullptr : &*found;
}

}  // namespace nivlet
