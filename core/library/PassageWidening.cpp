/*
 * Runs a passage search and, while the best passage is weak, tries broader forms of the same
 * question. The store-level searchPassages parses the text first and enters the database with the
 * result, where widenedSearch does the work. That runs the query as asked, then walks the list
 * from widenings and keeps the answer whose first hit scores highest. The hit lists are taken to
 * have their best match first, because only the front one is compared.
 */
#include "library/PassageWidening.h"

#include "library/LibraryStore.h"
#include "library/PassageQuery.h"

namespace nivlet::PassageSearch {

namespace {

// A first hit holding this share of the query's weight is good enough.
constexpr double closeEnough = 0.5;

Query dateless(Query query) {
    query.interval.reset();
    return query;
}

// Needs a hit in the list; the callers below test for an empty one first.
double firstMatchScore(const std::vector<PassageHit>& hits) { return hits.front().match; }

}  // namespace

// Each step starts from the original query, not from the step before. A dated query over
// Scope::read gives dateless read, dated library, dateless library, then the loosened phrases if
// there are any.
std::vector<Widening> widenings(const Query& query, Scope scope) {
    std::vector<Widening> out;
    if (query.fts.empty()) return out;
    const bool dated = query.interval.has_value();
    const bool read = scope == Scope::read;
    if (dated) out.push_back({dateless(query), scope, PassageResult::Widened(true, false, false)});
    if (read) out.push_back({query, Scope::library, PassageResult::Widened(false, true, false)});
    if (read && dated) out.push_back({dateless(query), Scope::library, PassageResult::Widened(true, true, false)});
    if (!query.phrases.empty())
        if (auto loose = PassageSearch::loosened(query))
            out.push_back({std::move(*loose), Scope::library, PassageResult::Widened(dated, read, true)});
    return out;
}

PassageResult widenedSearch(LibraryDatabase& database, const Query& query, Scope scope, std::int64_t limit,
                            const Documents& documents) {
    // One snapshot for every step; the steps that keep the query's words keep their weights too.
    return database.read([&] {
        const TermWeights weights = termWeights(database, query);
        Found first = searchPassages(database, query, weights, scope, limit, documents);
        PassageResult result;
        result.query = query;
        result.hits = std::move(first.hits);
        // Stays the scope that was asked for even when a library step wins; `widened` tells the
        // difference.
        result.scope = scope;
        result.absent = std::move(first.absent);
        // With first matches of 0.3 as asked, then 0.4, 0.35 and 0.6, the 0.4 replaces the 0.3,
        // the 0.35 is dropped and the 0.6 is taken, after which further steps are skipped without
        // a search.
        for (const Widening& candidate : widenings(query, scope)) {
            if (!result.hits.empty()) {
                const bool hasWords = !result.query.terms.empty() || !result.query.phrases.empty();
                // A match that is not a number never counts as good enough.
                if (!hasWords || firstMatchScore(result.hits) >= closeEnough) continue;
            }
            // Dropping the date or changing the scope leaves the words alone, so the weights still
            // line up with them; loosened phrases are other words and need weights of their own.
            const bool sameWords = candidate.query.terms == query.terms && candidate.query.phrases == query.phrases;
            Found tried = sameWords ? searchPassages(database, candidate.query, weights, candidate.scope, limit, documents)
                                    : searchPassages(database, candidate.query, candidate.scope, limit, documents);
            const bool better = !tried.hits.empty() &&
                                (result.hits.empty() || firstMatchScore(tried.hits) > firstMatchScore(result.hits));
            if (!better) continue;
            result.query = candidate.query;
            result.hits = std::move(tried.hits);
            result.widened = candidate.widened;
            result.absent = std::move(tried.absent);
        }
        return result;
    });
}

std::optional<PassageResult> searchPassages(LibraryStore& store, std::string_view text, Scope scope,
                                            std::int64_t limit, Date now, const GregorianDates& calendar,
                                            const Documents& documents) {
    auto parsed = query(text, now, calendar);
    if (!parsed) return std::nullopt;
    return store.withDatabase(
        [&](LibraryDatabase& database) { return widenedSearch(database, *parsed, scope, limit, documents); });
}

}  // namespace nivlet::PassageSearch
