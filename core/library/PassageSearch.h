#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/PassageRecords.h"
#include "platform/UUID.h"

namespace nivlet {

class LibraryDatabase;
class LibraryStore;

namespace PassageSearch {

// Only the passages of these documents; a search limited so returns a document's best
// passages up to its limit, with no cap per document.
using Documents = std::optional<std::vector<UUID>>;

// How much each query word (terms, then phrases) counts: rare words more, common words less;
// and the cleaned words found in no passage. Only the first `weighedWords` words are looked up.
struct TermWeights {
    std::vector<double> weights;
    std::vector<std::string> absent;
};
inline constexpr std::size_t weighedWords = 32;
// A library-wide search returns at most this many passages of one document.
inline constexpr std::size_t perDocument = 5;
// The search reads this many rows for each passage it may return, to rank them.
inline constexpr std::int64_t overRead = 25;

struct Found {
    std::vector<PassageHit> hits;  // best first
    std::vector<std::string> absent;
};

TermWeights termWeights(LibraryDatabase& database, const Query& query);

// At most `limit` passages, best first, ranked by FTS5's bm25 with the words' weights and what
// each passage, its section and its document hold of the query; a query without match text
// (a date alone) lists the newest documents' passages in order. Runs in one read transaction
// (or the caller's).
Found searchPassages(LibraryDatabase& database, const Query& query, Scope scope, std::int64_t limit,
                     const Documents& documents = std::nullopt);
// The same with the query's words already weighed (`termWeights` of a query with the same terms
// and phrases), for callers that search one set of words more than once.
Found searchPassages(LibraryDatabase& database, const Query& query, const TermWeights& weights, Scope scope,
                     std::int64_t limit, const Documents& documents = std::nullopt);

// The passages of a document from block − reach to block + reach, nearest first (the lower
// block first at equal distance); margin notes are left out.
std::vector<PassageHit> passageWindow(LibraryDatabase& database, const UUID& document, std::int64_t block,
                                      std::int64_t reach);
std::vector<PassageHit> passageWindow(LibraryStore& store, const UUID& document, std::int64_t block,
                                      std::int64_t reach);

}  // namespace PassageSearch
}  // namespace nivlet
