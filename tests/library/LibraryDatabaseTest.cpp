/*
 * Opens libraries in temporary folders and checks what opening does to the file: a missing one is
 * created with the current schema, an older one is copied to a dated backup and migrated, a
 * current one is left alone and a newer one is refused. Fixtures build files at older versions,
 * the `LibraryDatabase` constructor does the work, and results are read back as text through its
 * connection, or through a plain `SQLiteDatabase`, which runs no migrations. Inner scopes close
 * one connection before the file is examined or opened again. The last tests cover the lock held
 * during a backup and the all-or-nothing result of `write`.
 */
#include "library/LibraryDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "library/LibraryBackups.h"
#include "library/LibraryStore.h"
#include "library/PassageIndex.h"
#include "library/PassageWidening.h"
#include "library/SchemaShape.h"
#include "support/LibraryFixtures.h"
#include "support/TempFolder.h"

namespace nivlet::library_database_test {
namespace {

namespace fs = std::filesystem;
using librarytest::currentVersion;
using librarytest::newerVersion;
using librarytest::settingVersion;
using test::TempFolder;
using Value = SQLiteDatabase::Value;

// Collects the first column of each row as text, in the order the query gives. A NULL becomes the
// word "NULL", so queries that must tell an absent value apart use coalesce with a mark of their
// own, such as '-'.
std::vector<std::string> column(SQLiteDatabase& db, const std::string& sql, const std::vector<Value>& args = {}) {
    std::vector<std::string> out;
    SQLiteDatabase::Rows rows(db, sql, args);
    while (rows.next()) out.push_back(rows.text(0).value_or("NULL"));
    return out;
}

// The schema of a library that never went through an older version, used as the standard for
// upgraded ones. The text is returned by value, so it outlives the folder and the connection,
// which are gone when this returns.
std::string freshSchema() {
    TempFolder folder;
    LibraryDatabase library(folder.path() / "library.sqlite");
    return librarytest::schemaOf(library.connection());
}

TEST(LibraryDatabase, NewLibraryHasTheCurrentSchema) {
    TempFolder folder;
    // The test does not make the "Library" folder; opening must create it, which is why its mode
    // can be checked below as well as the file's.
    const auto path = folder.path() / "Library" / "library.sqlite";
    LibraryDatabase library(path);
    auto& db = library.connection();
    EXPECT_TRUE(library.isMigrated());
    EXPECT_EQ(db.userVersion(), currentVersion);
    EXPECT_FALSE(fs::exists(folder.path() / "Library" / "Backups"));  // an empty file is not backed up

    // The tables with their columns, and no others (the full-text tables' shadow tables aside).
    EXPECT_EQ(LibrarySchema::shapeOf(db), LibrarySchema::currentShape());
    // SQLite names the indexes it makes for UNIQUE and PRIMARY KEY constraints with the prefix
    // "sqlite_"; the filter leaves those out, so only indexes created by name have to be listed
    // here. Adding an index to the schema means adding it to this sorted list.
    EXPECT_EQ(column(db, "SELECT name FROM sqlite_schema WHERE type = 'index' AND name NOT LIKE 'sqlite_%' "
                         "ORDER BY name"),
              (std::vector<std::string>{
                  "documents_blocks_hash", "documents_passages_state", "documents_recent", "documents_source_url",
                  "highlights_document", "highlights_document_key", "highlights_highlighted_at",
                  "highlights_project_key", "import_items_location", "import_items_state",
                  "margin_threads_document", "margin_threads_passages_state", "passages_document", "passages_notes",
                  "passages_thread", "project_documents_folder", "project_documents_parent",
                  "project_documents_project", "project_folders_parent", "project_folders_project",
                  "project_sources_document"}));
    EXPECT_EQ(column(db, "SELECT name FROM sqlite_schema WHERE type = 'trigger' ORDER BY name"),
              (std::vector<std::string>{"documents_fts_delete", "passages_fts_delete"}));
    EXPECT_EQ(column(db, "SELECT tbl_name FROM sqlite_schema WHERE name = 'project_sources'"),
              std::vector<std::string>{"project_sources"});
    // Foreign key enforcement and secure_delete are settings of a connection, not of the file, so
    // they have to be read through the library's own connection. A second connection would report
    // its own defaults.
    EXPECT_EQ(column(db, "PRAGMA foreign_keys"), std::vector<std::string>{"1"});
    EXPECT_EQ(column(db, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    EXPECT_EQ(column(db, "PRAGMA secure_delete"), std::vector<std::string>{"1"});

    // Private to the user.
    EXPECT_EQ(librarytest::modeOf(folder.path() / "Library"), 0700);
    EXPECT_EQ(librarytest::modeOf(path), 0600);
    // SQLite removes the -wal file when the last connection closes, so this check works only while
    // `library` is still open.
    EXPECT_EQ(librarytest::modeOf(folder.path() / "Library" / "library.sqlite-wal"), 0600);
}

// The parameter is the schema version that the library file starts from.
class LibraryUpgrade : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(LibraryUpgrade, ReachesTheCurrentSchemaWithOneDatedCopy) {
    const std::int64_t from = GetParam();
    TempFolder folder;
    const auto path = folder.path() / "library.sqlite";
    librarytest::makeLibraryAt(path, from);
    {
        // A fixed clock makes the date in the backup's file name predictable, so the name can be
        // compared in full below.
        LibraryDatabase library(path, [] { return 800'000'000.0; });
        auto& db = library.connection();
        EXPECT_EQ(db.userVersion(), currentVersion);
        // Comparing the whole schema with a fresh library's catches a migration that reaches the
        // right version number but leaves a table, index or trigger different from what a new
        // library gets.
        EXPECT_EQ(librarytest::schemaOf(db), freshSchema());
        EXPECT_EQ(column(db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        EXPECT_TRUE(column(db, "PRAGMA foreign_key_check").empty());
        EXPECT_EQ(db.integerValue("SELECT count(*) FROM documents"), 3);
        // Every document ends up filed in exactly one project.
        EXPECT_EQ(db.integerValue("SELECT count(*) FROM project_documents"), 3);
    }
    const auto backups = LibraryBackups(path).list();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0].schema, from);
    EXPECT_EQ(backups[0].path.filename(), "library-" + LibraryBackups::dateText(800'000'000.0) + "-v" +
                                             std::to_string(from) + ".sqlite");
    // The copy must still be at the version it was taken from: it is made before the first step
    // runs, so a library from version 12 has a backup that reads as 12.
    EXPECT_EQ(LibraryBackups::validate(backups[0].path), from);
}

INSTANTIATE_TEST_SUITE_P(EarlierVersions, LibraryUpgrade,
                         ::testing::Values(1, 3, 6, 12, 16, 20, 22, 23, 24, 25, 28));

TEST(LibraryDatabase, OldRowsAreCarriedForward) {
    struct Case {
        std::int64_t from;
        std::string query;
        std::vector<std::string> rows;
    };
    // Each row reads document:project:page:parent, with '-' for no parent. "2:P2:1:-" is document
    // 2, filed in P2 as a page with no parent, and "3:P1:0:-" is document 3, filed in P1 but not
    // as a page.
    const std::string filing =
        "SELECT pd.document_key || ':' || p.id || ':' || pd.page || ':' || coalesce(pd.parent_id, '-') "
        "FROM project_documents pd JOIN projects p ON p.key = pd.project_key ORDER BY pd.document_key";
    const std::vector<Case> cases = {
        // Read rows only for a document with a position or a finish date.
        {5,
         "SELECT document_key || ':' || opened_at || ':' || coalesce(read_at, '-') || ':' || last_at "
         "FROM read_documents ORDER BY document_key",
         {"1:150.0:-:150.0", "2:250.0:250.0:250.0"}},
        // Document 1 was a page of both projects: the first page row wins and its child page
        // in the other project loses its parent; document 2 was a page and a source and
        // stays a page; document 3, filed nowhere, goes to the oldest project.
        {5, filing, {"1:P1:1:-", "2:P2:1:-", "3:P1:0:-"}},
        {20, filing, {"1:P1:1:-", "2:P2:1:-", "3:P1:0:-"}},
        {20, "SELECT kind || ':' || location FROM project_sources", {"folder:/tmp/notes"}},
        // Kept ideas became highlights: typed ones removed, other kinds made selections, each
        // placed in its document's project or else the oldest one.
        {20, "SELECT id || ':' || kind || ':' || project_id || ':' || colour FROM highlights ORDER BY id",
         {"idea-other:selection:P1:yellow", "idea-selection:selection:P1:yellow", "idea-sentence:sentence:P1:yellow"}},
        // The threads of kept ideas went with them.
        {20, "SELECT id FROM margin_threads", {"thread-note"}},
    };
    // Each case builds and upgrades its own file, so cases that start from the same version do not
    // affect one another.
    for (const auto& c : cases) {
        TempFolder folder;
        const auto path = folder.path() / "library.sqlite";
        librarytest::makeLibraryAt(path, c.from);
        LibraryDatabase library(path);
        EXPECT_EQ(column(library.connection(), c.query), c.rows) << "from " << c.from << ": " << c.query;
    }
}

// A library from before the stemming index: the upgrade empties the passage index to cut the
// passages again, and the backfill that commands and the app run after opening refills it
// from the stored documents, so the library is searched as before.
TEST(LibraryDatabase, AnUpgradedLibraryIsSearchableOnceBackfilled) {
    TempFolder folder;
    const auto path = folder.path() / "library.sqlite";
    librarytest::makeLibraryAt(path, 16);
    // The bodies go in before a store opens the file, while it is still at version 16, so that the
    // backfill has stored text to cut into passages.
    librarytest::giveReadableBodies(path, {"The moon pulls the sea.", "Spring tides follow the full moon.",
                                           "Waves break on the shore."});
    LibraryStore store(path);
    const GregorianDates calendar(Calendar{"en_GB", "UTC"}, 2);
    const auto moon = [&] {
        const auto found = PassageSearch::searchPassages(store, "moon", PassageSearch::Scope::library, 10, 0, calendar);
        std::vector<std::string> titles;
        for (const PassageHit& hit : found->hits) titles.push_back(hit.title);
        // Sorted by title so that the check does not depend on how the search ranks the two hits.
        std::sort(titles.begin(), titles.end());
        return titles;
    };
    EXPECT_TRUE(moon().empty());
    // Nothing is indexed yet out of three documents. With a batch size of 2 the first number then
    // goes 0, 2, 3: one full batch and one holding the single document left.
    EXPECT_EQ(PassageIndex::passageProgress(store), PassageIndexProgress(0, 0, 3));
    std::vector<PassageIndexProgress> turns;
    const PassageIndexProgress done = PassageIndex::backfillAll(store, 2, [&](const PassageIndexProgress& progress) {
        turns.push_back(progress);
        return true;
    });
    EXPECT_EQ(done, PassageIndexProgress(3, 0, 3));
    EXPECT_EQ(turns, (std::vector<PassageIndexProgress>{{2, 0, 3}, {3, 0, 3}}));
    EXPECT_EQ(moon(), (std::vector<std::string>{"Finished", "Part read"}));
    // With nothing left to index the callback must not be called at all; one that throws turns any
    // extra turn into a failure. The finished progress is still returned.
    EXPECT_EQ(PassageIndex::backfillAll(store, 2, [](const PassageIndexProgress&) -> bool { throw std::logic_error("no turn"); }),
              done);
}

TEST(LibraryDatabase, LibraryWithoutProjectsGetsAReadingProject) {
    TempFolder folder;
    const auto path = folder.path() / "library.sqlite";
    librarytest::makeLibraryAt(path, 3);
    LibraryDatabase library(path);
    // The count covers all filed documents and the outer query gives one row for each project, so
    // the single row "Reading:3" shows both that one project exists and that it holds the three
    // documents.
    EXPECT_EQ(column(library.connection(), "SELECT name || ':' || (SELECT count(*) FROM project_documents) FROM projects"),
              std::vector<std::string>{"Reading:3"});
}

TEST(LibraryDatabase, TwoProjectPagesWithAChildMigrate) {
    // A document that was a page of two projects, with a child page under the copy that is
    // not kept: the child's parent is missing until it is cleared later in the same step.
    TempFolder folder;
    const auto path = folder.path() / "library.sqlite";
    librarytest::makeLibraryAt(path, 22);
    {
        SQLiteDatabase db(path);
        db.execute("PRAGMA foreign_keys = ON");
        // Confirms the starting point before the upgrade: page-2 hangs under page-1b, the copy
        // that will be dropped. Without this link the test would pass without meeting the case it
        // is for.
        EXPECT_EQ(column(db, "SELECT id || ':' || coalesce(parent_id, '-') FROM project_pages ORDER BY id"),
                  (std::vector<std::string>{"page-1a:-", "page-1b:-", "page-2:page-1b"}));
    }
    LibraryDatabase library(path);
    EXPECT_EQ(library.connection().userVersion(), currentVersion);
    EXPECT_EQ(column(library.connection(), "SELECT coalesce(parent_id, '-') FROM project_documents WHERE id = 'page-2'"),
              std::vector<std::string>{"-"});
    EXPECT_TRUE(column(library.connection(), "PRAGMA foreign_key_check").empty());
}

TEST(LibraryDatabase, NewerLibraryIsLeftUntouched) {
    TempFolder folder;
    const auto path = folder.path() / "library.sqlite";
    {
        // A plain connection writes the file, and the scope closes it before the bytes are read,
        // so the comparison is not disturbed by a write still under way.
        SQLiteDatabase db(path);
        db.execute("CREATE TABLE future (x); INSERT INTO future VALUES (1); " + settingVersion(newerVersion));
    }
    const std::string before = librarytest::fileBytes(path);
    // The second attempt shows that a refusal changes nothing that would make the next opening
    // behave differently.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            LibraryDatabase library(path);
            // FAIL returns from the test body rather than throwing, so the catch below does not
            // swallow it.
            FAIL() << "a newer library opened";
        } catch (const LibraryStoreError& error) {
            EXPECT_EQ(error, LibraryStoreError::newerSchema(newerVersion, currentVersion));
            EXPECT_STREQ(error.what(), "The library was saved by a newer version of Nivlet");
        }
    }
    EXPECT_TRUE(librarytest::fileBytes(path) == before);
    EXPECT_FALSE(fs::exists(folder.path() / "library.sqlite-wal"));
    EXPECT_FALSE(fs::exists(folder.path() / "Backups"));
}

TEST(LibraryDatabase, FailedStepRollsBackToTheLastCommittedVersion) {
    TempFolder folder;
    const auto path = folder.path() / "library.sqlite";
    librarytest::makeLibraryAt(path, 12);
    auto steps = LibraryDatabase::migrations();
    // Step 16 takes a library from version 16 to 17. The replacement makes real changes first and
    // fails after them, so there is something to roll back.
    steps[16] = [](SQLiteDatabase& db) {
        db.execute("DELETE FROM passages; CREATE TABLE half_done (x);");
        db.execute("SELECT * FROM no_such_table");
    };
    try {
        LibraryDatabase library(path, systemNow, steps);
        FAIL() << "the failing step did not stop the migration";
    } catch (const LibraryDatabase::MigrationFailed& failed) {
        // `MigrationFailed` carries the original exception as a pointer; it has to be rethrown
        // before its kind and SQLite code can be examined.
        try {
            std::rethrow_exception(failed.underlying);
        } catch (const LibraryStoreError& error) {
            EXPECT_EQ(error.kind(), LibraryStoreError::Case::sqlite);
            EXPECT_EQ(error.primaryCode(), SQLITE_ERROR);
        }
    }
    {
        SQLiteDatabase db(path);
        // Each step commits on its own: the steps from 12 to 16 stay, while the failed one leaves
        // neither its table nor its deletion behind.
        EXPECT_EQ(db.userVersion(), 16);
        EXPECT_EQ(db.integerValue("SELECT count(*) FROM sqlite_schema WHERE name = 'half_done'"), 0);
        EXPECT_EQ(db.integerValue("SELECT count(*) FROM passages"), 1);
    }
    // Opening again with the whole list backs up version 16 and carries on.
    LibraryDatabase library(path);
    EXPECT_EQ(library.connection().userVersion(), currentVersion);
    std::vector<std::int64_t> schemas;
    for (const auto& backup : LibraryBackups(path).list()) schemas.push_back(backup.schema);
    std::sort(schemas.begin(), schemas.end());
    // The first attempt backed up version 12 before it started, and the second backed up version
    // 16, where the failure had left the file.
    EXPECT_EQ(schemas, (std::vector<std::int64_t>{12, 16}));
}

// A current library is checked against the shape written out for it, not against a replay of
// every migration; the two must agree, or current libraries are refused or let through wrongly.
TEST(LibraryDatabase, WrittenOutCurrentShapeIsWhatTheMigrationsLeave) {
    EXPECT_EQ(LibrarySchema::currentShape(), LibrarySchema::shapeAt(LibraryDatabase::supportedVersion));
    TempFolder folder;
    LibraryDatabase library(folder.path() / "library.sqlite");
    // The same shape is also compared with a real library file, so the written-out shape, the
    // replayed migrations and a newly created library are tied together.
    EXPECT_EQ(LibrarySchema::shapeOf(library.connection()), LibrarySchema::currentShape());
}

TEST(LibraryDatabase, CurrentLibraryIsNeitherBackedUpNorMigrated) {
    TempFolder folder;
    const auto path = folder.path() / "library.sqlite";
    { LibraryDatabase first(path); }
    auto steps = LibraryDatabase::migrations();
    // Every step throws, so the constructor could not finish if it ran even one of them on a
    // current library.
    for (auto& step : steps) step = [](SQLiteDatabase&) { throw std::runtime_error("a step ran"); };
    LibraryDatabase again(path, systemNow, steps);
    EXPECT_TRUE(again.isMigrated());
    EXPECT_FALSE(fs::exists(folder.path() / "Backups"));
}

TEST(LibraryDatabase, BackupBeforeMigratingHoldsTheBackupsLock) {
    TempFolder folder;
    const auto path = folder.path() / "library.sqlite";
    librarytest::makeLibraryAt(path, 20);
    std::mutex backupsLock;
    std::optional<bool> tidyCouldStart;
    // The clock is read inside the backup; a tidy on another thread must find the lock taken.
    auto clock = [&] {
        // Only the first reading of the clock is probed; later ones leave the recorded answer
        // alone. The probe needs a thread of its own because calling try_lock on a std::mutex that
        // the calling thread already holds is undefined behaviour.
        if (!tidyCouldStart) {
            std::thread tidy([&] {
                tidyCouldStart = backupsLock.try_lock();
                if (*tidyCouldStart) backupsLock.unlock();
            });
            // Joining here keeps the clock, and so the backup, waiting until the probe has
            // finished. The answer therefore belongs to a moment inside the backup, and it can be
            // read afterwards without a race.
            tidy.join();
        }
        return systemNow();
    };
    LibraryDatabase library(path, clock, LibraryDatabase::migrations(), &backupsLock);
    // An empty value would mean the clock was never read and the lock never tested, so this is
    // checked before the answer itself.
    ASSERT_TRUE(tidyCouldStart.has_value());
    EXPECT_FALSE(*tidyCouldStart);
}

TEST(LibraryDatabase, TransactionsCommitWholeOrNotAtAll) {
    TempFolder folder;
    LibraryDatabase library(folder.path() / "library.sqlite");
    auto& db = library.connection();
    const std::string insert = "INSERT INTO import_items (kind, location, state, added_at) VALUES ('file', ?, 'pending', 0)";
    // The first insert succeeds and the second breaks the NOT NULL rule on location. A count of 0
    // afterwards shows that the good row was rolled back along with the bad one.
    EXPECT_THROW(library.write([&] {
        db.run(insert, {Value::text("/first")});
        db.run(insert, {Value::null()});  // NOT NULL
    }),
                 LibraryStoreError);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(db.integerValue("SELECT count(*) FROM import_items"), 0);

    // A `read` inside a `write` sees the row that is not yet committed, and the value passes out
    // through both calls. The second `read`, after the commit, must find the same single row.
    const auto seen = library.write([&] {
        db.run(insert, {Value::text("/kept")});
        return library.read([&] { return db.integerValue("SELECT count(*) FROM import_items"); });
    });
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(library.read([&] { return db.integerValue("SELECT count(*) FROM import_items"); }), 1);
}

}  // namespace
}  // namespace nivlet::library_database_test
