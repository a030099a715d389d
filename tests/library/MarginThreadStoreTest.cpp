#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/MarginThread.h"
#include "library/MarginThreadError.h"
#include "library/LibraryStore.h"
#include "library/MarginThreadRows.h"
#include "library/PassageWidening.h"
#include "platform/GregorianDates.h"
#include "reading/ReadingPlan.h"
#include "support/Highlights.h"
#include "support/PassageDocuments.h"
#include "support/TempFolder.h"

namespace nivlet::margin_thread_store_test {
namespace {

using Value = SQLiteDatabase::Value;
using Kind = MarginThread::Kind;
using test::para;
using test::TempFolder;

constexpr Date now = 819028800;  // 2026-12-15 12:00 UTC

Document tides(const UUID& id, std::vector<Block> blocks) {
    return Document(id, "Tides", Source(Source::Kind::file), 100, std::move(blocks));
}

const Block moon = para("b1", "The moon pulls the sea.");
const Block twice = para("b2", "High water comes twice a day.");

struct MarginThreadStoreTest : ::testing::Test {
    TempFolder folder;
    LibraryStore store{folder.path() / "library.sqlite", [] { return now; }};
    UUID documentID = UUID::random();

    Document saved(std::vector<Block> blocks) {
        Document document = tides(documentID, std::move(blocks));
        store.save(LibraryEntry(document, 0, std::nullopt, std::nullopt));
        return document;
    }

    MarginThread note(const ReadingPlan& plan, const std::string& block, const std::string& text, Date at) {
        return MarginThread::readerNote(documentID, *plan.wordRangeOfBlock(block), text, at);
    }

    std::optional<std::int64_t> integer(const std::string& sql, const std::vector<Value>& arguments = {}) {
        return store.withDatabase(
            [&](LibraryDatabase& database) { return database.connection().integerValue(sql, arguments); });
    }
    std::optional<std::string> text(const std::string& sql, const std::vector<Value>& arguments = {}) {
        return store.withDatabase([&](LibraryDatabase& database) -> std::optional<std::string> {
            SQLiteDatabase::Rows rows(database.connection(), sql, arguments);
            if (!rows.next()) return std::nullopt;
            return rows.text(0);
        });
    }
    void execute(const std::string& sql, const std::vector<Value>& arguments = {}) {
        store.withDatabase([&](LibraryDatabase& database) { database.connection().run(sql, arguments); });
    }
    std::int64_t passagesOf(const MarginThread& thread) {
        return *integer("SELECT count(*) FROM passages WHERE thread_id = ?", {Value::text(thread.id.string())});
    }
    std::vector<UUID> idsOf(const std::vector<MarginThread>& threads) {
        std::vector<UUID> ids;
        for (const MarginThread& thread : threads) ids.push_back(thread.id);
        return ids;
    }
    std::vector<PassageHit> search(const std::string& words) {
        GregorianDates calendar{Calendar{"en_GB", "UTC"}, 2};
        const auto result =
            PassageSearch::searchPassages(store, words, PassageSearch::Scope::library, 10, now, calendar);
        return result ? result->hits : std::vector<PassageHit>{};
    }
};

TEST_F(MarginThreadStoreTest, SavesListsFindsAndRemovesThreads) {
    const ReadingPlan plan(saved({moon, twice}));
    MarginThread later = note(plan, "b2", "Zebras never see the tide", 20);
    const MarginThread first = note(plan, "b1", "Check the date", 10);
    store.saveMarginThread(later);
    store.saveMarginThread(first);

    EXPECT_EQ(store.marginThreads(documentID), (std::vector<MarginThread>{first, later}));
    EXPECT_EQ(store.marginThread(later.id), later);
    EXPECT_FALSE(store.marginThread(UUID::random()));
    EXPECT_TRUE(store.marginThreads(UUID::random()).empty());

    // Found by the words of the note, under the words it is anchored to.
    const std::vector<PassageHit> hits = search("zebras");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].noteThread, later.id);
    EXPECT_EQ(hits[0].heading, "High water comes twice a day.");

    // Saved again with a new date: the row keeps its first date, the body carries the new one.
    later.createdAt = 5;
    later.setReaderText("Zebras and the tide");
    store.saveMarginThread(later);
    EXPECT_EQ(store.marginThread(later.id), later);
    EXPECT_EQ(idsOf(store.marginThreads(documentID)), (std::vector<UUID>{first.id, later.id}));
    EXPECT_EQ(passagesOf(later), 1);

    store.removeMarginThread(later.id);
    EXPECT_EQ(passagesOf(later), 0);
    EXPECT_TRUE(search("zebras").empty());
    EXPECT_EQ(store.marginThreads(documentID), std::vector<MarginThread>{first});
    store.removeMarginThread(later.id);  // no error
}

TEST_F(MarginThreadStoreTest, EqualDatesListByIdAndBadBodiesAreSkipped) {
    const ReadingPlan plan(saved({moon, twice}));
    std::vector<MarginThread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.push_back(note(plan, "b1", "note " + std::to_string(i), 7));
        store.saveMarginThread(threads.back());
    }
    std::sort(threads.begin(), threads.end(), [](const auto& a, const auto& b) { return a.id.string() < b.id.string(); });
    execute("UPDATE margin_threads SET body = 'not json' WHERE id = ?", {Value::text(threads[1].id.string())});

    EXPECT_EQ(idsOf(store.marginThreads(documentID)), (std::vector<UUID>{threads[0].id, threads[2].id}));
    EXPECT_FALSE(store.marginThread(threads[1].id));
}

TEST_F(MarginThreadStoreTest, SavingForADocumentThatIsGoneFailsAndKeepsNothing) {
    const ReadingPlan plan(saved({moon}));
    const MarginThread orphan = MarginThread::readerNote(UUID::random(), *plan.wordRangeOfBlock("b1"), "lost", 1);
    try {
        store.saveMarginThread(orphan);
        FAIL() << "saved a thread without its document";
    } catch (const MarginThreadError& error) {
        EXPECT_EQ(error.kind(), MarginThreadError::Case::documentGone);
        EXPECT_STREQ(error.what(), "That document is no longer in the library");
    }
    EXPECT_FALSE(store.marginThread(orphan.id));
    EXPECT_EQ(integer("SELECT count(*) FROM margin_threads"), 0);

    // A thread deleted with its document takes its passage along.
    const MarginThread kept = note(plan, "b1", "kept", 1);
    store.saveMarginThread(kept);
    store.deleteDocument(documentID);
    EXPECT_EQ(integer("SELECT count(*) FROM margin_threads"), 0);
    EXPECT_EQ(passagesOf(kept), 0);
}

TEST_F(MarginThreadStoreTest, AThreadWithoutNoteTextHasNoPassageButIsIndexed) {
    const ReadingPlan plan(saved({moon}));
    MarginThread change(UUID::random(), documentID, Kind::change, plan.wordRangeOfBlock("b1"),
                        {MarginThread::Message::you("make it shorter")}, 3, std::nullopt, std::nullopt, std::nullopt);
    store.saveMarginThread(change);
    EXPECT_EQ(passagesOf(change), 0);
    EXPECT_EQ(integer("SELECT passages_state FROM margin_threads WHERE id = ?", {Value::text(change.id.string())}), 1);
}

TEST_F(MarginThreadStoreTest, SettlingMovesAnchorsAndReindexesTheirNotes) {
    const ReadingPlan before(saved({moon, twice}));
    const MarginThread onTwice = note(before, "b2", "Zebras count the tides", 1);
    const MarginThread onMoon = note(before, "b1", "Gravity", 2);
    MarginThread unanchored = MarginThread::readerNote(documentID, *before.wordRangeOfBlock("b1"), "Loose", 3);
    unanchored.range.reset();
    for (const MarginThread& thread : {onTwice, onMoon, unanchored}) store.saveMarginThread(thread);
    store.addHighlight(test::selection(documentID, "Tides", "High water", before.wordRangeOfBlock("b2"), now));
    // As though the index still held an older anchor.
    execute("UPDATE passages SET heading = 'stale' WHERE thread_id = ?", {Value::text(onTwice.id.string())});

    // A paragraph before both, and the first block's words gone.
    const Document edited = tides(documentID, {para("b3", "An added opening paragraph."),
                                               para("b1", "Something else entirely."), twice});
    store.save(LibraryEntry(edited, 0, std::nullopt, std::nullopt));
    const ReadingPlan after(edited);
    store.settleAnchors(documentID, after);

    const auto moved = store.marginThread(onTwice.id);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->range, after.wordRangeOfBlock("b2"));
    EXPECT_NE(moved->range, onTwice.range);
    EXPECT_EQ(store.highlights(documentID).at(0).words, after.wordRangeOfBlock("b2"));
    EXPECT_EQ(text("SELECT heading FROM passages WHERE thread_id = ?", {Value::text(onTwice.id.string())}),
              "High water comes twice a day.");
    // Words that are gone keep their old anchor; a thread without one is untouched.
    EXPECT_EQ(store.marginThread(onMoon.id), onMoon);
    EXPECT_EQ(store.marginThread(unanchored.id), unanchored);
    EXPECT_EQ(search("zebras").at(0).noteThread, onTwice.id);
}

TEST_F(MarginThreadStoreTest, AFailedSettlingKeepsEverythingAsItWas) {
    const ReadingPlan before(saved({moon, twice}));
    const MarginThread first = note(before, "b1", "first", 1);
    const MarginThread second = note(before, "b2", "second", 2);
    const MarginThread broken = note(before, "b2", "broken", 3);
    for (const MarginThread& thread : {first, second, broken}) store.saveMarginThread(thread);
    execute("UPDATE margin_threads SET body = '{}' WHERE id = ?", {Value::text(broken.id.string())});
    store.withDatabase([&](LibraryDatabase& database) {
        database.connection().execute("CREATE TEMP TRIGGER refuse BEFORE UPDATE OF body ON margin_threads WHEN old.id = '" +
                                      second.id.string() + "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    });

    const Document edited = tides(documentID, {para("b3", "An added opening paragraph."), moon, twice});
    const ReadingPlan after(edited);
    EXPECT_THROW(store.settleAnchors(documentID, after), LibraryStoreError);
    EXPECT_EQ(store.marginThread(first.id), first);
    EXPECT_EQ(store.marginThread(second.id), second);

    // Once the fault is gone the same settling goes through, passing over the unreadable body.
    store.withDatabase([](LibraryDatabase& database) { database.connection().execute("DROP TRIGGER temp.refuse"); });
    store.settleAnchors(documentID, after);
    EXPECT_EQ(store.marginThread(first.id)->range, after.wordRangeOfBlock("b1"));
    EXPECT_EQ(store.marginThread(second.id)->range, after.wordRangeOfBlock("b2"));
}

TEST_F(MarginThreadStoreTest, ReaderNotesAreTheNoteThreadsOldestFirst) {
    const ReadingPlan plan(saved({moon, twice}));
    const MarginThread late = note(plan, "b2", "late", 9);
    const MarginThread early = note(plan, "b1", "early", 1);
    MarginThread question(UUID::random(), documentID, Kind::ask, plan.wordRangeOfBlock("b1"),
                          {MarginThread::Message::you("why?")}, 5, std::nullopt, std::nullopt, std::nullopt);
    for (const MarginThread& thread : {late, early, question}) store.saveMarginThread(thread);
    EXPECT_EQ(store.readerNotes(documentID), (std::vector<MarginThread>{early, late}));
}

TEST_F(MarginThreadStoreTest, TheBackfillReadsStoredBodies) {
    const ReadingPlan plan(saved({moon}));
    const MarginThread thread = note(plan, "b1", "Zebras at low water", 1);
    store.saveMarginThread(thread);
    PassageIndex::resetPassages(store);
    EXPECT_TRUE(search("zebras").empty());
    PassageIndex::backfillPassages(store, -1, MarginThreadRows::readPassage);
    EXPECT_EQ(search("zebras").at(0).noteThread, thread.id);
    EXPECT_FALSE(MarginThreadRows::readPassage("{\"id\": 1}"));
}

}  // namespace
}  // namespace nivlet::margin_thread_store_test
