// A model's section plan checked against the document: breaks at candidates and in order, sizes
// within the limits after short sections are merged, quotes tied to sentences, and the finished
// plan proved by building the reading plan from it.

#include <algorithm>
#include <numeric>
#include <set>
#include <span>

#include "platform/Characters.h"
#include "writers/SectionPlanner.h"
#include "reading/FoldedWords.h"
#include "reading/TextFolding.h"

namespace nivlet {

namespace {

using Draft = SectionPlanner::Draft;
using Candidates = std::vector<ReadingPlan::BreakCandidate>;

std::optional<SectionPlan::Shape::Kind> shapeKind(std::string_view kind) {
    if (kind == "table") return SectionPlan::Shape::Kind::table;
    if (kind == "steps") return SectionPlan::Shape::Kind::steps;
    if (kind == "chain") return SectionPlan::Shape::Kind::chain;
    return std::nullopt;  // "none" and anything else
}

Draft proposal(const SectionPlanner::Reply::Section& section, std::int64_t words) {
    Draft draft;
    draft.candidate = section.end - 1;
    draft.words = words;
    draft.title = trimmedText(section.title);
    for (const auto& idea : section.keyIdeas) {
        if (draft.ideas.size() == SectionPlanner::maxIdeas) break;
        std::string text = trimmedText(idea.idea);
        if (!text.empty()) draft.ideas.push_back({std::move(text), idea.sentence});
    }
    for (const auto& term : section.terms.value_or(std::vector<SectionPlanner::Reply::Term>{})) {
        std::string value = trimmedText(term.term);
        if (!value.empty()) draft.terms.push_back({std::move(value), term.sentence});
    }
    if (section.shape)
        if (const auto kind = shapeKind(section.shape->kind)) draft.shape = {{*kind, section.shape->sentence}};
    draft.genre = section.genre;
    return draft;
}

std::vector<Draft> proposals(const std::vector<SectionPlanner::Reply::Section>& reply, const Candidates& candidates) {
    std::vector<Draft> drafts;
    std::int64_t previous = -1, previousWords = 0;
    for (const auto& section : reply) {
        if (section.end < 1 || section.end > static_cast<std::int64_t>(candidates.size()))
            throw SectionPlanError::invalid("c" + std::to_string(section.end) + " is not a candidate");
        if (section.end - 1 <= previous) throw SectionPlanError::invalid("breaks are out of order");
        const std::int64_t words = candidates[section.end - 1].words;
        drafts.push_back(proposal(section, words - previousWords));
        previous = section.end - 1;
        previousWords = words;
    }
    return drafts;
}

// A term's identity across sections: trimmed and folded for case and diacritics.
std::string termKey(std::string_view term) { return foldedText(trimmedText(term)); }

std::int64_t termCount(const std::vector<Draft>& drafts) {
    return std::accumulate(drafts.begin(), drafts.end(), std::int64_t{0},
                           [](std::int64_t sum, const Draft& d) { return sum + static_cast<std::int64_t>(d.terms.size()); });
}

// The reading plan built from the document with the new plan stored in it ends its sections at
// exactly these breaks.
bool resolves(const SectionPlan& made, const ReadingPlan& plan, const std::vector<std::int64_t>& breaks) {
    Document document = plan.document;
    document.sectionPlan = made;
    const ReadingPlan replanned(std::move(document), plan.options, true);
    if (!replanned.isPlanned || replanned.sections.size() != breaks.size()) return false;
    for (std::size_t i = 0; i < breaks.size(); ++i)
        if (replanned.sections[i].tokens.upper != breaks[i]) return false;
    return true;
}

}  // namespace

SectionPlanner::Outcome SectionPlanner::outcome(const std::vector<Reply::Section>& reply, const ReadingPlan& plan,
                                                const Candidates& candidates, const std::string& model, Date now) {
    if (reply.empty()) throw SectionPlanError::invalid("no sections");
    const std::vector<Draft> drafts = proposals(reply, candidates);
    if (drafts.back().candidate != static_cast<std::int64_t>(candidates.size()) - 1)
        throw SectionPlanError::invalid("the last section does not end at the end of the text");
    const std::int64_t min = plan.options.min, max = plan.options.max;
    for (const Draft& draft : drafts)
        if (draft.words > max) throw SectionPlanError::invalid("a section has " + std::to_string(draft.words) + " words");

    const std::optional<std::vector<Draft>> grouped = merged(drafts, min, max);
    if (!grouped) {
        const auto shortOne = std::find_if(drafts.begin(), drafts.end(), [&](const Draft& d) { return d.words < min; });
        throw SectionPlanError::invalid("a section has " + std::to_string(shortOne == drafts.end() ? 0 : shortOne->words) +
                                        " words, and no merge keeps every section within " + std::to_string(min) +
                                        " to " + std::to_string(max));
    }

    std::vector<std::int64_t> breaks;
    for (const Draft& draft : *grouped) breaks.push_back(candidates[draft.candidate].end);
    if (const auto problem = SectionPlan::problem(breaks, candidates, min, max)) throw SectionPlanError::invalid(*problem);

    SectionPlan made;
    made.sections = sections(*grouped, plan, candidates);
    made.model = model;
    made.createdAt = now;
    if (!resolves(made, plan, breaks)) throw SectionPlanError::invalid("the breaks do not resolve");

    Outcome outcome;
    outcome.merged = static_cast<std::int64_t>(drafts.size() - grouped->size());
    std::int64_t termsKept = 0, shapesKept = 0;
    for (const SectionPlan::Section& section : made.sections) {
        termsKept += section.terms ? static_cast<std::int64_t>(section.terms->size()) : 0;
        shapesKept += section.shape ? 1 : 0;
    }
    outcome.termsDropped = termCount(*grouped) - termsKept;
    outcome.shapesDropped =
        std::count_if(grouped->begin(), grouped->end(), [](const Draft& d) { return d.shape.has_value(); }) - shapesKept;
    outcome.plan = std::move(made);
    return outcome;
}

std::optional<std::vector<SectionPlanner::Draft>> SectionPlanner::merged(const std::vector<Draft>& drafts,
                                                                         std::int64_t min, std::int64_t max) {
    const auto n = static_cast<std::int64_t>(drafts.size());
    if (n == 0) return std::nullopt;
    std::vector<std::int64_t> prefix(n + 1, 0);
    for (std::int64_t k = 1; k <= n; ++k) prefix[k] = prefix[k - 1] + drafts[k - 1].words;

    struct Entry {
        bool reachable = false;
        std::int64_t runs = 0;
        std::int64_t joins = 0;  // short parts joined to the section before them, away from the end
        std::int64_t from = 0;
    };
    std::vector<Entry> entries(n + 1);
    entries[0].reachable = true;
    for (std::int64_t k = 1; k <= n; ++k) {
        // Prefix sums never fall, so the runs ending at k that fit start in one stretch of j:
        // from the first j within `max` words up to the last one at least `min` words back.
        auto j = std::lower_bound(prefix.begin(), prefix.begin() + k, prefix[k] - max) - prefix.begin();
        for (; j < k && prefix[k] - prefix[j] >= min; ++j) {
            if (!entries[j].reachable) continue;
            const bool joinsBack = j < k - 1 && drafts[k - 1].words < min && k < n;
            const std::int64_t runs = entries[j].runs + 1, joins = entries[j].joins + (joinsBack ? 1 : 0);
            Entry& entry = entries[k];
            if (!entry.reachable || runs > entry.runs || (runs == entry.runs && joins < entry.joins))
                entry = {true, runs, joins, j};
        }
    }
    if (!entries[n].reachable) return std::nullopt;

    std::vector<Draft> runs;
    for (std::int64_t k = n; k > 0; k = entries[k].from)
        runs.push_back(merge(std::vector<Draft>(drafts.begin() + entries[k].from, drafts.begin() + k)));
    std::reverse(runs.begin(), runs.end());
    return runs;
}

SectionPlanner::Draft SectionPlanner::merge(const std::vector<Draft>& run) {
    if (run.size() == 1) return run.front();
    std::vector<const Draft*> largest;
    for (const Draft& draft : run) largest.push_back(&draft);
    std::stable_sort(largest.begin(), largest.end(), [](const Draft* a, const Draft* b) { return a->words > b->words; });

    Draft merged;
    merged.candidate = run.back().candidate;
    for (const Draft& draft : run) merged.words += draft.words;
    for (const Draft* draft : largest)
        if (!draft->title.empty()) {
            merged.title = draft->title;
            break;
        }
    std::set<std::string> ideas;
    for (const Draft* draft : largest)
        for (const Draft::Idea& idea : draft->ideas)
            if (merged.ideas.size() < maxIdeas && ideas.insert(Text::lowercased(idea.text)).second)
                merged.ideas.push_back(idea);
    std::set<std::string> terms;
    for (const Draft& draft : run)
        for (const auto& term : draft.terms)
            if (terms.insert(termKey(term.value)).second) merged.terms.push_back(term);
    merged.shape = largest.front()->shape;
    merged.genre = largest.front()->genre;
    return merged;
}

std::vector<SectionPlan::Section> SectionPlanner::sections(const std::vector<Draft>& merged, const ReadingPlan& plan,
                                                           const Candidates& candidates) {
    std::vector<SectionPlan::Section> made;
    std::set<std::string> defined;
    std::int64_t start = 0;
    const auto tokenCount = static_cast<std::int64_t>(plan.tokens.size());
    auto next = plan.sentences.begin();
    for (const Draft& draft : merged) {
        const ReadingPlan::BreakCandidate& candidate = candidates[draft.candidate];
        // The sentences lying wholly between the previous break and this one.
        const auto first = std::find_if(next, plan.sentences.end(),
                                        [&](const ReadingPlan::Sentence& s) { return s.tokens.lower >= start; });
        next = std::find_if(first, plan.sentences.end(),
                            [&](const ReadingPlan::Sentence& s) { return s.tokens.upper > candidate.end; });
        const std::span<const ReadingPlan::Sentence> within(first, next);
        start = candidate.end;

        // The anchor of the sentence a quote points at, when it has one.
        const auto quoted = [&](const std::string& quote) -> std::optional<std::pair<std::int64_t, SectionPlan::Anchor>> {
            const auto index = sentenceIndex(quote, within);
            if (!index) return std::nullopt;
            auto anchor = plan.anchor(plan.sentences[*index]);
            if (!anchor) return std::nullopt;
            return std::pair{*index, std::move(*anchor)};
        };

        SectionPlan::Section section;
        section.end = candidate.anchor;
        section.title = draft.title;
        std::vector<std::optional<SectionPlan::Anchor>> ideaSentences;
        for (const Draft::Idea& idea : draft.ideas) {
            section.keyIdeas.push_back(idea.text);
            const auto found = idea.quote ? quoted(*idea.quote) : std::nullopt;
            ideaSentences.push_back(found ? std::optional(found->second) : std::nullopt);
        }
        if (std::any_of(ideaSentences.begin(), ideaSentences.end(), [](const auto& a) { return a.has_value(); }))
            section.ideaSentences = std::move(ideaSentences);

        std::vector<SectionPlan::Term> terms;
        for (const auto& term : draft.terms) {
            if (terms.size() == SectionPlan::maxTerms) break;
            const std::string key = termKey(term.value);
            if (defined.contains(key)) continue;
            const auto index = sentenceIndex(term.quote, within);
            if (!index || !plan.holds(term.value, *index)) continue;  // holds: a usable term, a whole word there
            auto anchor = plan.anchor(plan.sentences[*index]);
            if (!anchor || !plan.firstUse(term.value, {candidate.end, tokenCount})) continue;
            terms.push_back({term.value, std::move(*anchor)});
            defined.insert(key);
        }
        if (!terms.empty()) section.terms = std::move(terms);

        if (draft.shape)
            if (auto found = quoted(draft.shape->quote))
                section.shape = SectionPlan::Shape{draft.shape->value, std::move(found->second)};
        section.genre = draft.genre;
        made.push_back(std::move(section));
    }
    return made;
}

}  // namespace nivlet
