#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "library/ImportItem.h"
#include "library/BlockHash.h"
#include "library/LibraryStore.h"
#include "support/PassageDocuments.h"
#include "support/TempFolder.h"

namespace nivlet::import_queue_test {
namespace {

using State = ImportItem::State;
using Value = SQLiteDatabase::Value;

// One row as the test sees it: id, state, in hand, detail.
using Row = std::tuple<std::int64_t, std::string, std::int64_t, std::string>;

class ImportQueue : public ::testing::Test {
protected:
    std::filesystem::path databasePath() const { return folder.path() / "library.sqlite"; }

    std::vector<Row> rows(LibraryStore& on) {
        return on.withDatabase([](LibraryDatabase& database) {
            std::vector<Row> out;
            SQLiteDatabase::Rows rows(database.connection(),
                                      "SELECT id, state, in_hand, coalesce(detail, '') FROM import_items ORDER BY id");
            while (rows.next()) out.emplace_back(rows.integer(0), *rows.text(1), rows.integer(2), *rows.text(3));
            return out;
        });
    }

    void insert(std::int64_t id, const std::string& kind, const std::string& location, const std::string& state) {
        store.withDatabase([&](LibraryDatabase& database) {
            database.connection().run(
                "INSERT INTO import_items (id, kind, location, state, added_at) VALUES (?, ?, ?, ?, 10)",
                {Value::integer(id), Value::text(kind), Value::text(location), Value::text(state)});
        });
    }

    test::TempFolder folder;
    LibraryStore store{databasePath()};
};

TEST_F(ImportQueue, EnqueuesEachWaitingFileOnce) {
    EXPECT_EQ(store.enqueueImports({"/in/a.md", "/in/./b.md", "/in/x/../a.md", "/in//b.md/"}, 100), 2);
    EXPECT_EQ(store.enqueueImports({"/in/a.md"}, 101), 0);
    const auto items = store.importItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].location, "/in/a.md");
    EXPECT_EQ(items[1].location, "/in/b.md");
    EXPECT_EQ(items[1].name(), "b.md");
    EXPECT_EQ(items[0].addedAt, 100);
    EXPECT_EQ(items[0].state, State::pending);
    EXPECT_FALSE(items[0].detail || items[0].documentID);

    // A stopped file is still waiting; a finished one is queued again behind everything.
    store.setImportsStopped(true);
    EXPECT_EQ(store.enqueueImports({"/in/a.md"}, 102), 0);
    store.setImportsStopped(false);
    ImportItem failed = items[0];
    failed.state = State::failed;
    failed.detail = "Took too long";
    store.finishImport(failed);
    EXPECT_EQ(store.enqueueImports({"/in/a.md", "/in/c.md"}, 103), 2);
    const auto again = store.importItems();
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0].location, "/in/b.md");
    EXPECT_EQ(again[1].location, "/in/a.md");
    EXPECT_GT(again[1].id, items[1].id);
    EXPECT_EQ(again[1].addedAt, 103);
    EXPECT_FALSE(again[1].detail);
}

// A Linux file name is bytes: the queue keeps them exactly, as the rows it wrote before did.
TEST_F(ImportQueue, KeepsTheBytesOfNamesThatAreNotUTF8) {
    const std::vector<std::string> locations{"/in/caf\xe9.md", "/in/notes-\xff\xc3(.md", "/in/caf\xc3\xa9.md"};
    EXPECT_EQ(store.enqueueImports({locations[0], locations[1], locations[2]}, 100), 3);
    EXPECT_EQ(store.enqueueImports({locations[0], locations[1]}, 101), 0);  // found waiting, byte for byte
    insert(9, "file", "/in/old-r\xe9sum\xe9.md", "pending");            // written by an earlier version
    const auto items = store.importItems();
    ASSERT_EQ(items.size(), 4u);
    for (std::size_t i = 0; i < locations.size(); ++i) EXPECT_EQ(items[i].location, locations[i]);
    EXPECT_EQ(items[0].name(), "caf\xe9.md");
    EXPECT_EQ(items[3].location, "/in/old-r\xe9sum\xe9.md");
    EXPECT_EQ(store.nextImport()->location, locations[0]);
}

TEST_F(ImportQueue, TakesTheOldestPendingItemAndSurvivesARestart) {
    insert(3, "file", "/in/three.md", "stopped");
    insert(5, "file", "/in/five.md", "pending");
    insert(9, "file", "/in/nine.md", "pending");
    const auto next = store.nextImport();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->id, 5);
    store.beginImport(5);
    store.beginImport(42);  // no such row: nothing happens
    EXPECT_EQ(store.nextImport()->id, 5);

    LibraryStore restarted(databasePath());
    restarted.failImportsInHand("The app stopped while reading this");
    EXPECT_EQ(rows(restarted), (std::vector<Row>{{3, "stopped", 0, ""},
                                                 {5, "failed", 0, "The app stopped while reading this"},
                                                 {9, "pending", 0, ""}}));
    restarted.beginImport(9);
    restarted.releaseImports();
    EXPECT_EQ(std::get<2>(rows(restarted)[2]), 0);
    EXPECT_EQ(restarted.nextImport()->id, 9);
}

TEST_F(ImportQueue, ABadRowFailsAloneAndNeverStallsTheQueue) {
    insert(1, "folder", "/in/old", "pending");
    insert(2, "file", "/in/odd.md", "Pending");
    insert(3, "file", "/in/good.md", "pending");
    const auto next = store.nextImport();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->location, "/in/good.md");
    EXPECT_EQ(rows(store)[0], (Row{1, "failed", 0, "Not a file"}));
    EXPECT_EQ(store.importItems().size(), 1u);  // rows that are not items stay out of the list
}

TEST_F(ImportQueue, FinishesStopsAndClears) {
    store.enqueueImports({"/in/a.md", "/in/b.md", "/in/c.md"}, 100);
    auto items = store.importItems();
    const UUID document = UUID::random();
    items[0].state = State::imported;
    items[0].documentID = document;
    store.beginImport(items[0].id);
    store.finishImport(items[0]);
    store.beginImport(items[1].id);
    store.setImportsStopped(true);  // an item in hand is pending, so it stops too
    auto after = store.importItems();
    EXPECT_EQ(after[0], items[0]);
    EXPECT_EQ(after[1].state, State::stopped);
    EXPECT_EQ(after[2].state, State::stopped);
    EXPECT_FALSE(store.nextImport());
    EXPECT_EQ(rows(store)[0], (Row{items[0].id, "imported", 0, ""}));
    store.setImportsStopped(false);
    EXPECT_EQ(store.nextImport()->id, items[1].id);
    store.clearImports();
    EXPECT_TRUE(store.importItems().empty());
    ImportItem gone = items[2];
    gone.state = State::failed;
    EXPECT_NO_THROW(store.finishImport(gone));
}

TEST(ImportTallyTest, CountsEachState) {
    std::vector<ImportItem> items;
    for (State state : {State::pending, State::pending, State::stopped, State::imported, State::duplicate,
                        State::failed}) {
        ImportItem item;
        item.state = state;
        items.push_back(item);
    }
    const ImportTally counts = tally(items);
    EXPECT_EQ(counts, (ImportTally{1, 1, 1, 2, 1}));
    EXPECT_EQ(counts.left(), 3);
    EXPECT_EQ(counts.done(), 3);
    EXPECT_EQ(counts.total(), 6);
    EXPECT_EQ(tally(std::vector<ImportItem>{}), ImportTally());
}

TEST_F(ImportQueue, FindsTheDocumentWithTheSameBlocks) {
    constexpr Date day = 86400;
    const Date today = 800'000'000;
    const auto blocks = std::vector<Block>{test::para("b1", "The same words.")};
    const Document opened(UUID::random(), "Opened", Source(Source::Kind::file), today - 9 * day, blocks);
    const Document created(UUID::random(), "Created", Source(Source::Kind::file), today, blocks);
    store.save(LibraryEntry(opened, 0, today - day, std::nullopt));
    store.save(LibraryEntry(created, 0, std::nullopt, std::nullopt));
    EXPECT_EQ(store.documentID(blocksHash(opened)), created.id);
    EXPECT_FALSE(store.documentID(std::string(64, '0')));
}

}  // namespace
}  // namespace nivlet::import_queue_test
