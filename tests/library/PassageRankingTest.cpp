#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "library/LibraryStore.h"
#include "library/PassageWidening.h"
#include "model/PlainTextImporter.h"
#include "support/CorpusFiles.h"
#include "support/FixedDates.h"
#include "support/TempFolder.h"

// Ranking on real text nobody on the team wrote: pages of the Python documentation (Debian's
// python3-doc), each imported as plain text into a fresh library.

namespace nivlet::passage_ranking_test {
namespace {

using PassageSearch::Scope;

using test::december;
const char* const pages[] = {"json", "re", "sqlite3", "datetime", "itertools", "argparse",
                             "pathlib", "csv", "random", "zipfile", "functools"};

struct PassageRankingTest : ::testing::Test {
    test::TempFolder folder;
    LibraryStore store{folder.path() / "library.sqlite", [] { return december; }};
    GregorianDates calendar{Calendar{"en_GB", "UTC"}, 2};
    std::map<std::string, UUID> ids;

    void SetUp() override {
        const std::filesystem::path root = "/usr/share/doc/python3-doc/html/_sources/library";
        if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no Python documentation (install python3-doc)";
        for (const char* name : pages) {
            Document document(UUID::random(), name, Source(Source::Kind::file), 0,
                              PlainTextImporter::blocks(test::readFile(root / (std::string(name) + ".rst.txt"))));
            ids[name] = document.id;
            store.save(LibraryEntry(document, 0, std::nullopt, std::nullopt));
        }
    }

    PassageResult search(const std::string& text, Scope scope = Scope::library, std::int64_t limit = 10,
                         const PassageSearch::Documents& documents = std::nullopt) {
        auto result = PassageSearch::searchPassages(store, text, scope, limit, december, calendar, documents);
        EXPECT_TRUE(result) << text;
        return result ? *result : PassageResult{};
    }
};

TEST_F(PassageRankingTest, FixedQueriesFindTheirPageFirst) {
    const std::pair<const char*, const char*> cases[] = {
        {"JSONDecoder object_hook", "json"},
        {"regular expression lookahead", "re"},
        {"cursor execute commit", "sqlite3"},
        {"timedelta microseconds", "datetime"},
        {"combinations permutations", "itertools"},
        {"add_argument nargs", "argparse"},
        {"\"ZIP file\"", "zipfile"},
        {"lru_cache", "functools"},
    };
    for (const auto& [text, page] : cases) {
        const PassageResult result = search(text);
        ASSERT_FALSE(result.hits.empty()) << text;
        EXPECT_EQ(result.hits.front().title, page) << text;
        EXPECT_TRUE(result.isClose()) << text;
    }
}

TEST_F(PassageRankingTest, ALibrarySearchTakesFivePassagesOfAPageAndASearchWithinItUpToItsLimit) {
    // The json page holds "json" in far more passages than the 250 rows a search of 10 reads,
    // so the library-wide list has its five and little else; filtering that list afterwards
    // could never give more than five.
    const PassageResult library = search("json", Scope::library, 10);
    std::map<std::string, int> perPage;
    for (const auto& hit : library.hits) ++perPage[hit.title];
    EXPECT_EQ(perPage["json"], 5);

    const PassageResult within = search("json", Scope::library, 10, std::vector<UUID>{ids["json"]});
    EXPECT_EQ(within.hits.size(), 10u);
    for (const auto& hit : within.hits) EXPECT_EQ(hit.title, "json");
    const PassageResult two = search("json", Scope::library, 10, std::vector<UUID>{ids["json"], ids["csv"]});
    EXPECT_EQ(two.hits.size(), 10u);
}

TEST_F(PassageRankingTest, EachWideningStep) {
    // Nothing was read in March, and nothing at all.
    PassageResult result = search("timedelta in March");
    EXPECT_EQ(result.widened, PassageResult::Widened(true, false, false));
    EXPECT_EQ(result.hits.front().title, "datetime");

    result = search("timedelta", Scope::read);
    EXPECT_EQ(result.widened, PassageResult::Widened(false, true, false));
    EXPECT_EQ(result.scope, Scope::read);

    result = search("timedelta in March", Scope::read);
    EXPECT_EQ(result.widened, PassageResult::Widened(true, true, false));

    // Words that never stand together: the phrase is loosened.
    result = search("\"lru_cache timedelta\"");
    EXPECT_EQ(result.widened, PassageResult::Widened(false, false, true));
    EXPECT_EQ(result.query.terms, (std::vector<std::string>{"lru_cache", "timedelta"}));
    EXPECT_FALSE(result.hits.empty());

    // A word in no passage is reported.
    result = search("timedelta zyzzyvas");
    EXPECT_EQ(result.absent, (std::vector<std::string>{"zyzzyvas"}));
}

}  // namespace
}  // namespace nivlet::passage_ranking_test
