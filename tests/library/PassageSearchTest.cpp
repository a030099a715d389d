#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "library/LibraryStore.h"
#include "library/PassageIndex.h"
#include "library/PassageQuery.h"
#include "library/PassageSearch.h"
#include "library/PassageWidening.h"
#include "platform/SerialQueue.h"
#include "support/FixedDates.h"
#include "support/PassageDocuments.h"
#include "support/TempFolder.h"

namespace nivlet::passage_search_test {
namespace {

using PassageSearch::Query;
using PassageSearch::Scope;
using Value = SQLiteDatabase::Value;
using Kind = Block::Kind;
using test::block;
using test::para;

using test::december;
constexpr Date day = 86400;

struct PassageSearchTest : ::testing::Test {
    test::TempFolder folder;
    LibraryStore store{folder.path() / "library.sqlite", [] { return december; }};
    GregorianDates calendar{Calendar{"en_GB", "UTC"}, 2};

    Document add(std::string title, std::vector<Block> blocks, Date createdAt = december - 400 * day) {
        Document document(UUID::random(), std::move(title), Source(Source::Kind::file), createdAt, std::move(blocks));
        store.save(LibraryEntry(document, 0, std::nullopt, std::nullopt));
        return document;
    }

    void setRead(const Document& document, std::optional<Date> opened, std::optional<Date> read) {
        store.withDatabase([&](LibraryDatabase& database) {
            auto& db = database.connection();
            const auto key = db.integerValue("SELECT key FROM documents WHERE id = ?", {Value::text(document.id.string())});
            db.run("INSERT INTO read_documents (document_key) VALUES (?) ON CONFLICT DO NOTHING", {Value::integer(*key)});
            db.run("UPDATE read_documents SET opened_at = ?, read_at = ?, last_at = ? WHERE document_key = ?",
                   {opened ? Value::real(*opened) : Value::null(), read ? Value::real(*read) : Value::null(),
                    opened ? Value::real(*opened) : Value::null(), Value::integer(*key)});
        });
    }

    Query query(const std::string& text) { return *PassageSearch::query(text, december, calendar); }

    PassageSearch::Found search(const Query& q, Scope scope = Scope::library, std::int64_t limit = 10,
                                const PassageSearch::Documents& documents = std::nullopt) {
        return store.withDatabase(
            [&](LibraryDatabase& database) { return PassageSearch::searchPassages(database, q, scope, limit, documents); });
    }
    PassageResult widened(const Query& q, Scope scope = Scope::library) {
        return store.withDatabase(
            [&](LibraryDatabase& database) { return PassageSearch::widenedSearch(database, q, scope, 10); });
    }
    PassageSearch::TermWeights weights(const Query& q) {
        return store.withDatabase([&](LibraryDatabase& database) { return PassageSearch::termWeights(database, q); });
    }
};

std::vector<std::string> texts(const std::vector<PassageHit>& hits) {
    std::vector<std::string> out;
    for (const auto& hit : hits) out.push_back(hit.text);
    return out;
}

TEST_F(PassageSearchTest, WeighsRareWordsAboveCommonOnesAndReportsAbsentWords) {
    add("Notes", {para("b1", "The moon pulls the sea."), para("b2", "The sea is deep."), para("b3", "Time and tide.")});
    const auto found = weights(query("sea moon time zyzzyva"));
    const double n = 3;  // passages
    ASSERT_EQ(found.weights.size(), 4u);
    EXPECT_DOUBLE_EQ(found.weights[0], std::log((n - 2 + 0.5) / (2 + 0.5) + 1));
    EXPECT_DOUBLE_EQ(found.weights[1], std::log((n - 1 + 0.5) / (1 + 0.5) + 1));
    EXPECT_DOUBLE_EQ(found.weights[2], 0.4 * std::log((n - 1 + 0.5) / (1 + 0.5) + 1));  // a common word
    EXPECT_DOUBLE_EQ(found.weights[3], std::log((n + 0.5) / 0.5 + 1));
    EXPECT_EQ(found.absent, (std::vector<std::string>{"zyzzyva"}));

    // Past the 32nd word every word weighs 1 and is never reported absent.
    std::string many;
    for (int i = 0; i < 40; ++i) many += "absentword" + std::to_string(i) + " ";
    const auto forty = weights(query(many));
    ASSERT_EQ(forty.weights.size(), 40u);
    EXPECT_EQ(forty.absent.size(), 32u);
    for (std::size_t i = 32; i < 40; ++i) EXPECT_EQ(forty.weights[i], 1.0);
}

// Searches on one connection reuse the passage count; each must still weigh by the index as it
// stands, after saves through this store and through another on the same file.
TEST_F(PassageSearchTest, WeightsFollowTheIndexFromOneSearchToTheNext) {
    add("Notes", {para("b1", "The moon pulls the sea."), para("b2", "Time and tide.")});
    const auto inRead = [&](const std::string& text) {
        return store.withDatabase([&](LibraryDatabase& database) {
            return database.read([&] { return PassageSearch::termWeights(database, query(text)); });
        });
    };
    const auto weight = [](double n, double passages) { return std::log((passages - n + 0.5) / (n + 0.5) + 1); };
    EXPECT_DOUBLE_EQ(inRead("moon").weights[0], weight(1, 2));
    EXPECT_DOUBLE_EQ(inRead("tide").weights[0], weight(1, 2));
    add("More", {para("b1", "A moon rises."), para("b2", "No tide here, a moon again.")});
    EXPECT_DOUBLE_EQ(inRead("moon").weights[0], weight(3, 4));
    {
        LibraryStore other(folder.path() / "library.sqlite", [] { return december; });
        Document document(UUID::random(), "Elsewhere", Source(Source::Kind::file), december, {para("b1", "Tide.")});
        other.save(LibraryEntry(document, 0, std::nullopt, std::nullopt));
    }
    const auto after = inRead("tide zyzzyva");
    EXPECT_DOUBLE_EQ(after.weights[0], weight(3, 5));
    EXPECT_DOUBLE_EQ(after.weights[1], weight(0, 5));
    EXPECT_EQ(after.absent, (std::vector<std::string>{"zyzzyva"}));
}

TEST_F(PassageSearchTest, RanksWordsInTheTextAboveWordsInTheTitleOrHeading) {
    add("Lighthouses", {block("b1", Kind::heading(1), "Keepers"), para("b2", "Storms at night.")});
    add("Storms", {para("b1", "Lighthouse keepers watch the storms at night.")});
    const auto found = search(query("lighthouse keepers storms"));
    ASSERT_EQ(found.hits.size(), 2u);
    EXPECT_EQ(found.hits[0].title, "Storms");
    EXPECT_EQ(found.hits[0].coverage, 3);
    EXPECT_DOUBLE_EQ(found.hits[0].match, 1.0);
    // All three words held, two only in the title and heading.
    EXPECT_EQ(found.hits[1].coverage, 3);
    EXPECT_DOUBLE_EQ(found.hits[1].match, 1.0);
    EXPECT_EQ(found.hits[1].heading, "Keepers");
}

TEST_F(PassageSearchTest, CapsADocumentAtFivePassagesExceptInASearchOfChosenDocuments) {
    std::vector<Block> blocks;
    for (int i = 1; i <= 7; ++i) blocks.push_back(para("b" + std::to_string(i), "tides number " + std::to_string(i)));
    const Document many = add("Many", blocks);
    add("Other", {para("b1", "tides elsewhere")});
    const auto library = search(query("tides"), Scope::library, 6);
    ASSERT_EQ(library.hits.size(), 6u);
    std::map<std::string, int> perTitle;
    for (const auto& hit : library.hits) ++perTitle[hit.title];
    EXPECT_EQ(perTitle["Many"], 5);
    EXPECT_EQ(perTitle["Other"], 1);

    const auto within = search(query("tides"), Scope::library, 10, std::vector<UUID>{many.id});
    EXPECT_EQ(within.hits.size(), 7u);
    for (const auto& hit : within.hits) EXPECT_EQ(hit.documentID, many.id);
    EXPECT_TRUE(search(query("tides"), Scope::library, 10, std::vector<UUID>{}).hits.empty());
    EXPECT_TRUE(search(query("tides"), Scope::library, 0).hits.empty());
}

TEST_F(PassageSearchTest, ScopesAndHalfOpenDateIntervals) {
    const Document read = add("Read", {para("b1", "tides read")});
    const Document opened = add("Opened", {para("b1", "tides opened")});
    // Created inside March and never opened.
    add("New", {para("b1", "tides new")}, december - 280 * day);
    const auto march = PassageSearch::query("tides in March", december, calendar)->interval;
    ASSERT_TRUE(march);
    setRead(read, march->start, march->start + day);
    // Opened at the first instant after March: April's, not March's.
    setRead(opened, march->end, std::nullopt);

    EXPECT_EQ(texts(search(query("tides"), Scope::read).hits), (std::vector<std::string>{"tides read"}));
    auto inMarch = texts(search(query("tides in March")).hits);
    std::sort(inMarch.begin(), inMarch.end());
    EXPECT_EQ(inMarch, (std::vector<std::string>{"tides new", "tides read"}));
    EXPECT_EQ(texts(search(query("tides in April")).hits), (std::vector<std::string>{"tides opened"}));
}

TEST_F(PassageSearchTest, ScopeDatesAndChosenDocumentsChooseAmongEveryMatchBeforeTheOverRead) {
    // More passages that rank above the wanted one than a search of limit 10 reads (250).
    std::vector<Block> crowd;
    for (int i = 1; i <= 300; ++i) crowd.push_back(para("b" + std::to_string(i), "tides tides"));
    add("Crowd", crowd);
    const std::string longer = "tides came in while the keeper slept through the storm and the whole long night";
    const Document read = add("Read", {para("b1", "read: " + longer)});
    setRead(read, december - 2 * day, december - day);
    add("March", {para("b1", "march: " + longer)}, december - 280 * day);
    const Document chosen = add("Chosen", {para("b1", "chosen: " + longer)});

    struct Case {
        const char* what;
        Query query;
        Scope scope;
        PassageSearch::Documents documents;
        std::string found;
    };
    const std::vector<Case> cases = {
        {"read scope", query("tides"), Scope::read, std::nullopt, "read: " + longer},
        {"interval", query("tides in March"), Scope::library, std::nullopt, "march: " + longer},
        {"chosen documents", query("tides"), Scope::library, std::vector<UUID>{chosen.id}, "chosen: " + longer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(texts(search(c.query, c.scope, 10, c.documents).hits), (std::vector<std::string>{c.found}));
    }
}

TEST_F(PassageSearchTest, PassagesOfEqualScoreKeepTheOrderTheyWereIndexedIn) {
    std::vector<std::string> titles;
    for (int i = 1; i <= 8; ++i) {
        titles.push_back("Copy " + std::to_string(i));
        add(titles.back(), {para("b1", "The tides of the sea.")});
    }
    const auto found = search(query("tides"), Scope::library, 8);
    std::vector<std::string> order;
    for (const auto& hit : found.hits) order.push_back(hit.title);
    EXPECT_EQ(order, titles);
}

TEST_F(PassageSearchTest, ADateAloneListsTheNewestDocumentsPassagesInOrder) {
    add("Older", {para("b1", "one"), para("b2", "two")});
    add("Newer", {para("b1", "three"), para("b2", "four")});
    const Query q = query("what did I read last year");
    EXPECT_TRUE(q.fts.empty());
    const auto found = search(q);
    EXPECT_EQ(texts(found.hits), (std::vector<std::string>{"three", "four", "one", "two"}));
    for (const auto& hit : found.hits) EXPECT_EQ(hit.match, 0);
    // Never widened, whatever it finds.
    EXPECT_TRUE(PassageSearch::widenings(q, Scope::read).empty());
}

TEST_F(PassageSearchTest, WindowAroundABlockNearestFirst) {
    std::vector<Block> blocks;
    for (int i = 0; i < 14; ++i) blocks.push_back(para("b" + std::to_string(i + 1), "block " + std::to_string(i)));
    const Document document = add("Blocks", blocks);
    store.withDatabase([&](LibraryDatabase& database) {
        const auto key = database.connection().integerValue("SELECT key FROM documents WHERE id = ?",
                                                            {Value::text(document.id.string())});
        const UUID thread = UUID::random();
        database.write([&] {
            database.connection().run(
                "INSERT INTO margin_threads (id, document_key, created_at, body) VALUES (?, ?, 0, '{}')",
                {Value::text(thread.string()), Value::integer(*key)});
            PassageIndex::indexPassages(database, ThreadPassage{thread, "block", "context", "block 10 note"}, *key);
        });
    });
    std::vector<std::int64_t> order;
    for (const auto& hit : PassageSearch::passageWindow(store, document.id, 10, 2)) order.push_back(hit.block);
    EXPECT_EQ(order, (std::vector<std::int64_t>{10, 9, 11, 8, 12}));
    EXPECT_EQ(PassageSearch::passageWindow(store, document.id, 13, 0).size(), 1u);
    EXPECT_EQ(PassageSearch::passageWindow(store, document.id, 0, std::numeric_limits<std::int64_t>::max()).size(), 14u);
}

TEST_F(PassageSearchTest, WidensStepByStep) {
    const Document keepers = add("Keepers", {para("b1", "The lighthouse keeper wrote about power and tidal charts.")});
    // Nothing was read in March, and nothing at all: the dateless search finds it.
    auto result = widened(query("lighthouse in March"));
    EXPECT_EQ(result.widened, PassageResult::Widened(true, false, false));
    EXPECT_EQ(result.hits.size(), 1u);
    EXPECT_FALSE(result.query.interval);

    // Nothing read: the whole library is searched, and the scope asked for is reported.
    result = widened(query("lighthouse"), Scope::read);
    EXPECT_EQ(result.widened, PassageResult::Widened(false, true, false));
    EXPECT_EQ(result.scope, Scope::read);

    result = widened(query("lighthouse in March"), Scope::read);
    EXPECT_EQ(result.widened, PassageResult::Widened(true, true, false));

    // A phrase whose words stand apart: loosened into words.
    result = widened(query("\"tidal power\" in March"), Scope::read);
    EXPECT_EQ(result.widened, PassageResult::Widened(true, true, true));
    EXPECT_EQ(result.query.terms, (std::vector<std::string>{"tidal", "power"}));
    EXPECT_EQ(result.query.fts, "\"tidal\"* OR \"power\"*");
    EXPECT_EQ(result.hits.size(), 1u);

    // A good first result is kept as it is.
    setRead(keepers, december - 2 * day, december - day);
    result = widened(query("lighthouse keeper"), Scope::read);
    EXPECT_EQ(result.widened, PassageResult::Widened());
    // Phrases of stop words only give no loosened search.
    EXPECT_EQ(PassageSearch::widenings(query("\"what is\""), Scope::library).size(), 0u);
    EXPECT_EQ(PassageSearch::widenings(query("\"what is\" in March"), Scope::read).size(), 3u);
}

TEST_F(PassageSearchTest, AMatchOfHalfTheWeightStopsWidening) {
    const Document half = add("Half", {para("b1", "alpha"), para("b2", "beta gamma")});
    add("Whole", {para("b1", "alpha beta gamma"), para("b2", "gamma delta")});
    setRead(half, december - 2 * day, december - day);
    // "alpha" and "beta" weigh the same: the read passage holding one of them is close enough,
    // though the whole library holds both together.
    auto result = widened(query("alpha beta"), Scope::read);
    EXPECT_EQ(result.widened, PassageResult::Widened());
    ASSERT_FALSE(result.hits.empty());
    EXPECT_DOUBLE_EQ(result.hits.front().match, 0.5);
    // A third word the read document lacks brings its best below half: the library is searched.
    result = widened(query("alpha beta delta"), Scope::read);
    EXPECT_EQ(result.widened, PassageResult::Widened(false, true, false));
    EXPECT_EQ(result.hits.front().title, "Whole");
}

TEST_F(PassageSearchTest, ATextWithNothingToSearchLeavesTheLibraryClosed) {
    const auto path = folder.path() / "other" / "library.sqlite";
    LibraryStore closed(path);
    EXPECT_FALSE(PassageSearch::searchPassages(closed, " ?! ", Scope::library, 10, december, calendar));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(PassageSearchTest, SearchingFromTheStoresOwnQueueFailsAtOnce) {
    add("Sea", {para("b1", "The moon pulls the sea.")});
    EXPECT_THROW(store.withDatabase([&](LibraryDatabase&) {
        PassageSearch::searchPassages(store, "moon", Scope::library, 10, december, calendar);
    }),
                 SerialQueue::Reentered);
    const auto result = PassageSearch::searchPassages(store, "moon", Scope::library, 10, december, calendar);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->hits.size(), 1u);
}

}  // namespace
}  // namespace nivlet::passage_search_test
