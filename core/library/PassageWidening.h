#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "library/PassageRecords.h"
#include "library/PassageSearch.h"
#include "platform/GregorianDates.h"

namespace nivlet {

class LibraryDatabase;
class LibraryStore;

namespace PassageSearch {

// One way to search again after a miss.
struct Widening {
    Query query;
    Scope scope = Scope::library;
    PassageResult::Widened widened;
    bool operator==(const Widening&) const = default;
};

// In order: without the date, over the whole library, both, and with the phrases loosened
// into their words (which also drops the date and searches the whole library). None for a
// query without match text.
std::vector<Widening> widenings(const Query& query, Scope scope);

// The search, widened step by step while its best passage holds less than half of what was
// asked; a step is taken only when it does better.
PassageResult widenedSearch(LibraryDatabase& database, const Query& query, Scope scope, std::int64_t limit,
                            const Documents& documents = std::nullopt);

// What a reader types, searched on the store's queue; absent, without opening the library,
// when the text names neither a word nor a date.
std::optional<PassageResult> searchPassages(LibraryStore& store, std::string_view text, Scope scope,
                                            std::int64_t limit, Date now, const GregorianDates& calendar,
                                            const Documents& documents = std::nullopt);

}  // namespace PassageSearch
}  // namespace nivlet
