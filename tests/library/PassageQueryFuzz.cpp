// libFuzzer target of the passage query parser: whatever is typed, every match text the search
// sends to FTS5 (the query's own, each word's and phrase's for the weights, and the loosened
// query's) runs through MATCH on a real table without a syntax error.

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "library/PassageQuery.h"

namespace {

sqlite3* table() {
    static sqlite3* db = [] {
        sqlite3* made = nullptr;
        if (sqlite3_open(":memory:", &made) != SQLITE_OK) std::abort();
        const char* sql =
            "CREATE VIRTUAL TABLE passages_fts USING fts5(context, text, tokenize = 'porter unicode61 "
            "remove_diacritics 2');"
            "INSERT INTO passages_fts VALUES ('Tides', 'The moon pulls the sea twice a day.');"
            "INSERT INTO passages_fts VALUES ('Caf\xC3\xA9 \xC2\xB7 Near', 'near the column: x y z, tidal power');";
        if (sqlite3_exec(made, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
        return made;
    }();
    return db;
}

void mustMatch(const std::string& match) {
    if (match.empty()) return;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(table(), "SELECT count(*) FROM passages_fts WHERE passages_fts MATCH ?", -1, &statement,
                           nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_bind_text(statement, 1, match.data(), static_cast<int>(match.size()), SQLITE_TRANSIENT);
    const int result = sqlite3_step(statement);
    if (result != SQLITE_ROW) {
        std::fprintf(stderr, "FTS5 refused the match text [%s]: %s\n", match.c_str(), sqlite3_errmsg(table()));
        std::abort();
    }
    sqlite3_finalize(statement);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nivlet;
    static const GregorianDates calendar(Calendar{"en_US", "UTC"}, 2);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto query = PassageSearch::query(text, 819028800, calendar);
    if (!query) return 0;
    mustMatch(query->fts);
    for (const auto& term : query->terms) mustMatch(PassageSearch::termMatch(term));
    for (const auto& phrase : query->phrases) mustMatch(PassageSearch::matchString(phrase, false));
    if (const auto loose = PassageSearch::loosened(*query)) mustMatch(loose->fts);
    return 0;
}
