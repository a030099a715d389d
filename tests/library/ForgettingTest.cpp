#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "library/ImportItem.h"
#include "library/ForgetPending.h"
#include "ForgetLibrary.h"

namespace nivlet::forgetting_test {
namespace {

using namespace forgettest;
using MemoryForget::Scope;

std::int64_t rowsIn(const std::filesystem::path& database, const std::string& sql, const std::vector<Value>& arguments) {
    SQLiteDatabase db(database, SQLiteDatabase::Access::readWrite);
    return db.integerValue(sql, arguments).value_or(0);
}

void expectScrubbedBackups(ForgetLibrary& library, const ForgetReport& report) {
    const auto damaged = library.backupsFolder() / "library-20261214T100000Z-v29.sqlite";
    const auto old = library.backupsFolder() / "library-20261214T090000Z-v20.sqlite";
    EXPECT_FALSE(std::filesystem::exists(damaged));
    EXPECT_EQ(report.deletedBackups, std::vector<std::filesystem::path>{damaged});
    // The older library is edited, not deleted: its rows of D are gone, the others stay.
    ASSERT_TRUE(std::filesystem::exists(old));
    const Value id = Value::text(library.d.id.string());
    EXPECT_EQ(rowsIn(old, "SELECT count(*) FROM documents WHERE id = ?", {id}), 0);
    EXPECT_EQ(rowsIn(old, "SELECT count(*) FROM kept_ideas WHERE document_id = ?", {id}), 0);
    EXPECT_EQ(rowsIn(old, "SELECT count(*) FROM margin_threads", {}), 2);  // the other document's threads stay
    for (const auto& backup : library.store->backups().list()) {
        if (backup.path == old) continue;
        EXPECT_EQ(rowsIn(backup.path, "SELECT count(*) FROM documents", {}), 2) << backup.path;
    }
}

TEST(ForgettingTest, NoByteOfAForgottenDocumentRemainsUnderTheSupportFolder) {
    ForgetLibrary library;
    library.addBackups();
    // Everywhere before: the library, each backup of every kind, the image copy.
    EXPECT_GE(filesHoldingSentinel(library.support).size(), 6u);

    const ForgetReport report = library.store->forgetDocument(library.d.id);

    EXPECT_EQ(filesHoldingSentinel(library.support), std::vector<std::filesystem::path>{});
    expectScrubbedBackups(library, report);
    EXPECT_EQ(library.count("SELECT count(*) FROM documents"), 2);  // K and B
    EXPECT_EQ(std::filesystem::file_size(library.databasePath.string() + "-wal"), 0u);
    EXPECT_FALSE(std::filesystem::exists(library.store->assets().folder(library.d.id)));
    EXPECT_EQ(library.count("SELECT count(*) FROM forget_pending"), 0);
}

TEST(ForgettingTest, AForgetKilledBetweenEraseAndScrubIsFinishedWhenTheLibraryOpens) {
    ForgetLibrary library;
    library.addBackups();
    library.store.reset();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The erase commits, then the process dies before compacting or touching a backup.
        LibraryStore store(library.databasePath, [] { return now; });
        const std::vector<Scope> scopes{Scope::document(library.d.id)};
        store.withDatabase([&](LibraryDatabase& database) {
            MemoryForget::EraseHooks hooks;
            hooks.beforeCommit = [&](const MemoryForget::Plan& plan) {
                ForgetPending::record(database.connection(), scopes, plan.documents);
            };
            MemoryForget::erase(scopes, database.connection(), hooks);
        });
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(filesHoldingSentinel(library.support).empty());

    library.store = std::make_unique<LibraryStore>(library.databasePath, [] { return now; });
    library.store->open();

    EXPECT_EQ(filesHoldingSentinel(library.support), std::vector<std::filesystem::path>{});
    expectScrubbedBackups(library, library.store->finishForgets());
    EXPECT_EQ(library.count("SELECT count(*) FROM forget_pending"), 0);
}

TEST(ForgettingTest, AThreadOnAnotherDocumentLosesOnlyItsCitation) {
    ForgetLibrary library;
    LibraryStore& store = *library.store;
    store.forgetDocument(library.d.id);

    const auto kept = store.marginThread(library.kThread.id);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->messages.size(), 2u);
    EXPECT_EQ(kept->messages[1].sentences.at(0).text, "They sing at dusk.");
    EXPECT_TRUE(kept->messages[1].sentences[0].citations.empty());
    // Its passage is indexed again: the answer is found, the cited words are not.
    EXPECT_EQ(library.count("SELECT count(*) FROM passages_fts WHERE passages_fts MATCH 'dusk'"), 1);
    EXPECT_EQ(library.count("SELECT count(*) FROM passages_fts WHERE passages_fts MATCH 'quokka'"), 0);
    EXPECT_FALSE(store.marginThread(library.noteOnD.id));
    // The highlight of K that cited D goes; K's own stays.
    EXPECT_TRUE(store.highlight(library.onK.id));
    EXPECT_FALSE(store.highlight(library.kCitingD.id));
}

// For each scope the counts shown before are the rows the forget removes.
TEST(ForgettingTest, CountsAreWhatEachScopeRemoves) {
    struct Case {
        const char* name;
        std::function<Scope(ForgetLibrary&)> scope;
    };
    const std::vector<Case> cases = {
        {"plain document", [](ForgetLibrary& l) { return Scope::document(l.d.id); }},
        {"research page", [](ForgetLibrary& l) { return Scope::document(l.p.id); }},
        {"idea", [](ForgetLibrary& l) { return Scope::idea(l.onK.id); }},
        {"linked folder by a link row", [](ForgetLibrary& l) { return Scope::source("/nowhere", {l.folderRow}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetLibrary library;
        library.linkFolder();
        const Scope scope = c.scope(library);
        const ForgetCounts counts = library.store->withDatabase([&](LibraryDatabase& database) {
            return MemoryForget::counts(scope, database.connection());
        });
        const auto highlights = library.count("SELECT count(*) FROM highlights");
        const auto threads = library.count("SELECT count(*) FROM margin_threads");
        const auto research = library.count("SELECT count(*) FROM documents WHERE source_kind = 'research'");
        library.store->forget({scope});
        EXPECT_EQ(counts.ideas, highlights - library.count("SELECT count(*) FROM highlights"));
        EXPECT_EQ(counts.notes, threads - library.count("SELECT count(*) FROM margin_threads"));
        EXPECT_EQ(static_cast<std::int64_t>(counts.pages.size()),
                  research - library.count("SELECT count(*) FROM documents WHERE source_kind = 'research'"));
        EXPECT_GT(counts.ideas + counts.notes + static_cast<std::int64_t>(counts.pages.size()), 0);
    }
}

TEST(ForgettingTest, ALinkedFolderGoesByItsCanonicalPathWithTheNotesCitingItsFiles) {
    ForgetLibrary library;
    library.linkFolder();
    LibraryStore& store = *library.store;
    const auto spelled = library.linked.string() + "/";  // another spelling of the same folder
    const ForgetCounts counts = store.forgetCounts(spelled);
    EXPECT_EQ(counts.pages, std::vector<UUID>{library.writtenFromFolder.id});
    EXPECT_EQ(counts.ideas, 1);
    EXPECT_EQ(counts.notes, 1);

    store.forgetSource(spelled, {});
    EXPECT_FALSE(store.summary(library.writtenFromFolder.id));
    EXPECT_FALSE(store.highlight(library.inFolder.id));
    EXPECT_FALSE(store.marginThread(library.citesFolderFile.id));
    EXPECT_EQ(library.count("SELECT count(*) FROM project_sources WHERE location IS NOT NULL"), 0);
    // A folder whose name differs in letter case is another folder here.
    EXPECT_TRUE(store.highlight(library.inOtherCase.id));
}

TEST(ForgettingTest, OrphanedHighlightsAreForgottenInOneErase) {
    ForgetLibrary library;
    LibraryStore& store = *library.store;
    store.deleteDocument(library.k.id);
    ASSERT_EQ(store.highlights(std::nullopt).size(), 3u);
    store.forgetRemovedDocumentsIdeas();
    const auto left = store.highlights(std::nullopt);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, library.onD.id);
    EXPECT_EQ(library.count("SELECT count(*) FROM forget_pending"), 0);
}

TEST(ForgettingTest, ScrubbingNeverFollowsALinkOutOfTheBackups) {
    ForgetLibrary library;
    library.addBackups();
    test::TempFolder elsewhere;
    const auto outside = elsewhere.path() / "library.sqlite";
    std::filesystem::copy_file(library.store->backUp().path, outside);
    std::filesystem::create_symlink(outside, library.backupsFolder() / "library-20261215T100000Z-v29.sqlite");
    std::filesystem::create_directory_symlink(elsewhere.path(), library.backupsFolder() / "replaced-20261215T100000Z-00000000");
    const std::string before = librarytest::fileBytes(outside);

    library.store->forgetDocument(library.d.id);

    EXPECT_EQ(librarytest::fileBytes(outside), before);
    EXPECT_TRUE(std::filesystem::is_symlink(library.backupsFolder() / "library-20261215T100000Z-v29.sqlite"));
}

TEST(ForgettingTest, ABusyCheckpointIsNotReportedAsSuccessAndStaysOwed) {
    ForgetLibrary library;
    library.addBackups();
    LibraryStore& store = *library.store;
    {
        // Another program holds a read snapshot, so the log cannot be emptied.
        SQLiteDatabase reader(library.databasePath, SQLiteDatabase::Access::readWrite);
        reader.execute("BEGIN");
        reader.integerValue("SELECT count(*) FROM documents");
        EXPECT_THROW(store.forgetDocument(library.d.id), LibraryStoreError);
        // The backups were scrubbed all the same; only the live compaction is owed.
        EXPECT_EQ(library.count("SELECT count(*) FROM forget_pending"), 1);
        for (const auto& backup : store.backups().list())
            EXPECT_EQ(rowsIn(backup.path, "SELECT count(*) FROM documents WHERE id = ?", {Value::text(library.d.id.string())}), 0);
        reader.execute("COMMIT");
    }
    const ForgetReport report = store.finishForgets();
    EXPECT_EQ(report.deletedBackups.size(), 1u);  // the damaged one, reported once the forget is finished
    EXPECT_EQ(library.count("SELECT count(*) FROM forget_pending"), 0);
    EXPECT_EQ(filesHoldingSentinel(library.support), std::vector<std::filesystem::path>{});
}

TEST(ForgettingTest, ForgetAllLeavesAnEmptyLibraryAndNoBackups) {
    ForgetLibrary library;
    library.addBackups();
    std::filesystem::create_directories(library.support / "Runs" / "one");
    library.store->forgetAll();
    for (const char* table : {"documents", "highlights", "margin_threads", "projects", "import_items", "passages"})
        EXPECT_EQ(library.count(std::string("SELECT count(*) FROM ") + table), 0) << table;
    EXPECT_TRUE(std::filesystem::is_empty(library.backupsFolder()));
    EXPECT_FALSE(std::filesystem::exists(library.support / "Runs"));
    EXPECT_FALSE(std::filesystem::exists(library.support / "Assets"));
    EXPECT_EQ(filesHoldingSentinel(library.support), std::vector<std::filesystem::path>{});
    // Still a library: it takes a new document.
    library.store->save(LibraryEntry(library.k, 0, std::nullopt, std::nullopt));
    library.store->forgetAll();  // with nothing to remove either
    library.store->sweepLeftovers();
}

// Forgetting finds ids inside stored text by their upper-case spelling, so no record may
// store one in lower case.
bool holdsLowerCaseUUID(const std::string& text) {
    auto hex = [](char c, bool& lower) {
        lower = lower || (c >= 'a' && c <= 'f');
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    for (std::size_t at = 0; at + 36 <= text.size(); ++at) {
        bool lower = false, shaped = true;
        for (std::size_t i = 0; i < 36 && shaped; ++i) {
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            shaped = dash ? text[at + i] == '-' : hex(text[at + i], lower);
        }
        if (shaped && lower) return true;
    }
    return false;
}

TEST(ForgettingTest, EveryStoredIdIsWrittenInUpperCase) {
    ForgetLibrary library;
    library.linkFolder();
    LibraryStore& store = *library.store;
    store.enqueueImports({"/somewhere/a.md"}, now);
    auto item = store.nextImport();
    ASSERT_TRUE(item);
    item->state = ImportItem::State::imported;
    item->documentID = library.d.id;
    store.finishImport(*item);
    store.markRead(library.d.id, std::nullopt, {}, now);
    store.withDatabase([&](LibraryDatabase& database) {
        SQLiteDatabase& db = database.connection();
        std::vector<std::string> tables;
        {
            SQLiteDatabase::Rows rows(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE '%fts%'");
            while (rows.next()) tables.push_back(*rows.text(0));
        }
        std::size_t cells = 0;
        for (const auto& table : tables) {
            std::vector<std::string> columns;
            {
                SQLiteDatabase::Rows rows(db, "SELECT name FROM pragma_table_info(?)", {Value::text(table)});
                while (rows.next()) columns.push_back(*rows.text(0));
            }
            for (const auto& column : columns) {
                SQLiteDatabase::Rows rows(db, "SELECT CAST(\"" + column + "\" AS TEXT) FROM \"" + table + "\"");
                while (rows.next()) {
                    ++cells;
                    EXPECT_FALSE(holdsLowerCaseUUID(rows.text(0).value_or(""))) << table << "." << column;
                }
            }
        }
        EXPECT_GT(cells, 100u);
    });
}

TEST(ForgettingTest, TableNamesComeOnlyFromTheFixedList) {
    for (const char* name : {"highlights", "kept_ideas", "margin_threads", "holdout_ideas", "passages_fts"})
        EXPECT_TRUE(MemoryForget::isForgettable(name)) << name;
    for (const char* name : {"highlights; DROP TABLE documents", "sqlite_master", "read_sections", ""})
        EXPECT_FALSE(MemoryForget::isForgettable(name)) << name;
}

TEST(ForgettingTest, ScopesReadBackAsWritten) {
    const UUID id = UUID::random();
    for (const Scope& scope : {Scope::idea(id), Scope::document(id), Scope::source("/a \"b\"", {id, id})}) {
        const auto back = Scope::decoded(scope.encoded());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->encoded(), scope.encoded());
    }
    EXPECT_FALSE(Scope::decoded("{\"idea\": {}}"));
    EXPECT_FALSE(Scope::decoded("[]"));
}

}  // namespace
}  // namespace nivlet::forgetting_test
