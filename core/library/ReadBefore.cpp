/*
 * Finds, for sentences of a document, a passage in another document that says much the same and
 * that the reader has already read. Each sentence becomes a library search; the hits are split
 * into sentences again, scored by the share of the query's weight they hold, and tried from the
 * strongest down until one lies in a read part. Notes, the document itself and research pages tied
 * to it by reliance are kept out. The set of excluded documents and the cache of reading state are
 * shared by all sentences of one call.
 */
#include "library/ReadBefore.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include <unicode/brkiter.h>

#include "library/LibraryStore.h"
#include "library/PassageMatcher.h"
#include "library/PassageQuery.h"
#include "library/PassageSearch.h"
#include "library/ResearchPages.h"
#include "platform/StringCopyWarnings.h"
#include "platform/Text.h"
#include "reading/ReadingPlan.h"

namespace nivlet {

namespace {

constexpr std::size_t minimumTerms = 4;
constexpr std::int64_t hitsPerSentence = 12;
constexpr std::size_t longestSentence = 400;  // characters
constexpr double minimumStrength = 0.6666666666666666;

// `hit` points into the list of hits for the current sentence, so a candidate must not outlive
// that list; the quote is its own copy.
struct Candidate {
    const PassageHit* hit;
    std::string quote;
    double strength;
};

// What readDate needs to know of one document, gathered once and reused for later hits and
// sentences.
struct ReadDocument {
    std::map<std::int64_t, IndexSpan> blocks;  // each block's tokens in the reading plan
    std::vector<SectionRead> sections;
};

// Each mark becomes one space, whatever its length in bytes, so the words on either side stay
// apart. Quoted wording then counts as plain words; a query that still has phrases is skipped by
// readBefore.
std::string withoutDoubleQuotes(std::string text) {
    for (const char* mark : {"\u201C", "\u201D", "\u201E", "\u00AB", "\u00BB", "\""}) {
        const std::size_t length = std::char_traits<char>::length(mark);
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
            NIVLET_IGNORE_STRING_COPY_WARNINGS
            text.replace(at, length, " ");
            NIVLET_RESTORE_WARNINGS
        }
    }
    return text;
}

// Text in, trimmed sentences out: "One. Two." gives "One." and "Two.". Pieces may be empty after
// trimming, and the list is empty when ICU cannot make the iterator.
std::vector<std::string> sentencesOf(const std::string& text) {
    std::vector<std::string> out;
    const icu::UnicodeString units = Text::toUTF16(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> boundaries(
        icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return out;
    // The iterator works on `units`, which therefore has to stay alive and unchanged until the
    // loop ends.
    boundaries->setText(units);
    for (int32_t start = boundaries->first(), end = boundaries->next(); end != icu::BreakIterator::DONE;
         start = end, end = boundaries->next())
        out.emplace_back(Text::trimmed(Text::toUTF8(units.tempSubStringBetween(start, end)), &Text::isWhitespaceOrNewline));
    return out;
}

// Picks the hit's sentence with the highest share of the weight and then holds that one to both
// limits. With weights 3, 3, 2, 1, 1 (total 10), matching 3, 2, 1 and 1 gives 0.7 with four terms
// and passes; matching 3, 3 and 2 gives 0.8 but has only three terms and fails. `total` must be
// above zero.
std::optional<Candidate> candidateOf(const PassageHit& hit, PassageSearch::Matcher& matcher,
                                     const std::vector<double>& weights, double total) {
    std::optional<Candidate> best;
    double bestScore = 0;
    std::size_t bestCount = 0;
    for (std::string& piece : sentencesOf(hit.text)) {
        if (piece.empty() || Text::graphemeCount(piece) > longestSentence) continue;
        const std::vector<bool> flags = matcher.matches(piece);
        double score = 0;
        for (std::size_t i = 0; i < std::min(flags.size(), weights.size()); ++i)
            if (flags[i]) score += weights[i];
        score /= total;
        // Strictly greater, so the earlier of two equal sentences stays and one that matches
        // nothing is never chosen.
        if (score > bestScore) {
            bestScore = score;
            bestCount = static_cast<std::size_t>(std::count(flags.begin(), flags.end(), true));
            best = Candidate{&hit, std::move(piece), score};
        }
    }
    if (!best || best->strength < minimumStrength || bestCount < minimumTerms) return std::nullopt;
    return best;
}

}  // namespace

std::string ReadBefore::id() const {
    return std::to_string(sentence) + "/" + document.string() + "/" + std::to_string(block);
}

std::vector<ReadBefore> readBefore(LibraryStore& store, const std::vector<SentenceToMatch>& sentences,
                                   const Document& document, Date now, const GregorianDates& calendar) {
    // Called from the store's queue this would wait for itself; refuse before any work.
    store.withDatabase([](LibraryDatabase&) {});

    // A passage from a source the document already relies on, or from the document itself, would
    // be no news to the reader.
    std::set<UUID> excluded = ResearchPages::documentsReliedOn(document);
    excluded.insert(document.id);
    bool pagesExcluded = false;
    std::map<UUID, ReadDocument> readCache;

    // The date the block was read, or nothing when the document cannot be loaded, the block has no
    // tokens in the plan, or its state is not `read`. A document that fails to load is not cached.
    const auto readDate = [&](const PassageHit& hit) -> std::optional<Date> {
        auto cached = readCache.find(hit.documentID);
        if (cached == readCache.end()) {
            const auto entry = store.loadEntry(hit.documentID);
            if (!entry) return std::nullopt;
            ReadDocument read;
            const ReadingPlan plan(entry->document, ReadingPlan::Options(600, 150, 900), false);
            for (const auto& token : plan.tokens) {
                // The upper bound is one past the last token: a block with tokens 10, 11 and 12
                // ends up as 10 to 13. This relies on the plan listing its tokens in rising order.
                auto [slot, fresh] = read.blocks.try_emplace(token.block, IndexSpan{token.index, token.index + 1});
                if (!fresh) slot->second.upper = token.index + 1;
            }
            read.sections = store.sectionReads(hit.documentID);
            cached = readCache.emplace(hit.documentID, std::move(read)).first;
        }
        const auto range = cached->second.blocks.find(hit.block);
        if (range == cached->second.blocks.end()) return std::nullopt;
        const auto state = ReadRule::state(range->second, cached->second.sections);
        if (!state || state->first != ReadState::read) return std::nullopt;
        return state->second;
    };

    std::vector<ReadBefore> out;
    for (const SentenceToMatch& sentence : sentences) {
        auto query = PassageSearch::query(withoutDoubleQuotes(sentence.text), now, calendar);
        // With fewer than four terms no passage could reach minimumTerms, so such a sentence is
        // dropped before any search.
        if (!query || !query->phrases.empty() || query->terms.size() < minimumTerms) continue;
        // A date named in the sentence is part of what it says, not a period to search in.
        query->interval.reset();
        query->dateWords.reset();

        auto [hits, weights] = store.withDatabase([&](LibraryDatabase& database) {
            // Weights and hits come from one read, so both describe the same state of the library.
            return database.read([&] {
                auto weighed = PassageSearch::termWeights(database, *query);
                auto found = PassageSearch::searchPassages(database, *query, weighed, PassageSearch::Scope::library,
                                                           hitsPerSentence);
                return std::pair(std::move(found.hits), std::move(weighed.weights));
            });
        });

        // The research pages are loaded only once a hit comes from one that is not yet excluded,
        // and at most once per call. This has to come before the candidates are picked, so that
        // the new exclusions already apply to these hits.
        if (!pagesExcluded && std::any_of(hits.begin(), hits.end(), [&](const PassageHit& hit) {
                return hit.source.kind == Source::Kind::research && !excluded.contains(hit.documentID);
            })) {
            const auto pages = store.withDatabase(
                [](LibraryDatabase& database) { return ResearchPages::pages(database.connection()); });
            for (const UUID& id : ResearchPages::pagesRelying({document.id}, pages)) excluded.insert(id);
            pagesExcluded = true;
        }

        PassageSearch::Matcher matcher(*query);
        double total = 0;
        for (double weight : weights) total += weight;
        std::vector<Candidate> candidates;
        for (const PassageHit& hit : hits) {
            // A total of zero would make candidateOf divide by zero.
            if (hit.isNote() || excluded.contains(hit.documentID) || total <= 0) continue;
            if (auto candidate = candidateOf(hit, matcher, weights, total)) candidates.push_back(std::move(*candidate));
        }
        // Stable, so hits of equal strength keep the order the search gave them.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.strength > b.strength; });
        for (const Candidate& candidate : candidates) {
            // Asked last and from the strongest down, because it may load a whole document and
            // build its plan; the first read passage ends the search, so a sentence yields at most
            // one result.
            if (const auto readAt = readDate(*candidate.hit)) {
                out.push_back(ReadBefore{sentence.index, candidate.hit->documentID, candidate.hit->title,
                                         candidate.hit->block, candidate.quote, *readAt, candidate.strength});
                break;
            }
        }
    }
    return out;
}

}  // namespace nivlet
