/*
 * Saves, loads, searches and deletes documents through `LibraryStore` and checks the stored rows
 * with SQL that goes round its save and load methods. Two devices show how much a save wrote: text
 * dumps of the tables, compared before and after, and a body marked with an encoding that no save
 * writes, which survives only if the save left the body alone. The second device also tests the
 * records a store keeps of documents it has saved or loaded: when they are trusted, dropped or
 * pushed out by the byte budget. Each fixture test gets a new library in its own folder with a
 * fixed clock.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <future>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "library/BlockHash.h"
#include "library/DocumentBody.h"
#include "library/LibraryStore.h"
#include "platform/Lzfse.h"
#include "support/Caught.h"
#include "support/PassageDocuments.h"
#include "support/TempFolder.h"

namespace nivlet::library_documents_test {
namespace {

using Kind = Block::Kind;
using Value = SQLiteDatabase::Value;
using test::caught;
using test::para;
using test::TempFolder;

// Dates are plain numbers of seconds, so the tests write them as sums such as `now - 7 * day`.
constexpr Date day = 86400;
constexpr Date now = 800'000'000;  // the test clock

// The id is random, so two documents made from the same title and blocks are still different
// documents to the library.
Document documentOf(std::string title, std::vector<Block> blocks, Date createdAt = now - day,
                    Source::Kind kind = Source::Kind::file) {
    return Document(UUID::random(), std::move(title), Source(kind), createdAt, std::move(blocks));
}

// Holds text blocks as well as a table, an image and a separator, which count differently towards
// words and positions. Several tests change blocks[1] or blocks[5], the two paragraphs, by index,
// and others rely on the totals of 15 words and 17 positions, so a change here reaches well beyond
// one test.
Document tides() {
    return documentOf("Tides", {Block("b1", Kind::heading(1), {Run("The moon")}),
                                para("b2", "Moons pull the sea twice a day."),
                                Block("b3", Kind::table({{"high", "low"}, {"6:00", "12:10"}})),
                                Block("b4", Kind::image("A tide chart")),
                                Block("b5", Kind::separator()),
                                para("b6", "Springs and neaps follow the phases.")});
}

// Every row of the tables a save may write, each as one line of text, keyed by table.
using Dump = std::map<std::string, std::vector<std::string>>;

// The column type is read first because a later sqlite3_column_text may convert the value, after
// which the type is no longer defined. NULL needs its own branch: for it sqlite3_column_text
// returns a null pointer, which must not be made into a string.
std::string cellText(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_NULL: return "NULL";
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
            std::string hex;
            static const char* digits = "0123456789abcdef";
            // Two hex digits for each byte, high half first, so the byte 0xff becomes "ff". An
            // empty blob gives x'' because the loop does not run and its null pointer is not
            // touched.
            for (int i = 0; i < sqlite3_column_bytes(statement, column); ++i) {
                hex += digits[bytes[i] >> 4];
                hex += digits[bytes[i] & 15];
            }
            return "x'" + hex + "'";
        }
        default: return reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    }
}

// Each query has a fixed order, so two dumps differ only when rows differ, not because SQLite
// returned them in another order. The full-text queries name rowid because SELECT * does not
// include it. A table missing from this list is invisible to the tests that compare dumps.
const std::vector<std::pair<std::string, std::string>> dumpedTables{
    {"documents", "SELECT * FROM documents ORDER BY key"},
    {"document_bodies", "SELECT * FROM document_bodies ORDER BY 1"},
    {"documents_fts", "SELECT rowid, title, body FROM documents_fts ORDER BY rowid"},
    {"read_documents", "SELECT * FROM read_documents ORDER BY 1"},
    {"read_sections", "SELECT * FROM read_sections ORDER BY 1, 2, 3"},
    {"passages", "SELECT * FROM passages ORDER BY id"},
    {"passages_fts", "SELECT rowid, context, text FROM passages_fts ORDER BY rowid"},
    {"project_documents", "SELECT * FROM project_documents ORDER BY 2"},
    {"projects", "SELECT * FROM projects ORDER BY key"},
};

// All tables are read within one `read`, so the dump shows the library at a single moment. A row
// becomes text such as "position=3 revision=2 ", with a space after every value, which
// `changedColumns` relies on.
Dump dump(LibraryStore& store) {
    return store.withDatabase([](LibraryDatabase& database) {
        Dump out;
        database.read([&] {
            for (const auto& [table, sql] : dumpedTables) {
                // Indexing the map creates the entry even when the table has no rows, so an empty
                // table is present in every dump and `before.at` in `changedTables` finds it.
                auto& rows = out[table];
                SQLiteDatabase::Rows row(database.connection(), sql);
                while (row.next()) {
                    std::string line;
                    for (int c = 0; c < sqlite3_column_count(row.statement()); ++c)
                        line += std::string(sqlite3_column_name(row.statement(), c)) + "=" +
                                cellText(row.statement(), c) + " ";
                    rows.push_back(line);
                }
            }
        });
        return out;
    });
}

std::set<std::string> changedTables(const Dump& before, const Dump& after) {
    std::set<std::string> out;
    for (const auto& [table, rows] : after)
        if (before.at(table) != rows) out.insert(table);
    return out;
}

// The columns of the documents row that differ between two dumps of a one-document library.
std::set<std::string> changedColumns(const Dump& before, const Dump& after) {
    // Splits a dumped row back into names and values: "position=3 revision=2 " gives position as
    // "3" and revision as "2". The space after the last value marks its end as well, after which
    // `start` equals the line's length and the loop stops.
    auto columns = [](const std::string& line) {
        std::map<std::string, std::string> out;
        std::size_t start = 0;
        while (start < line.size()) {
            const auto equals = line.find('=', start);
            // Values here hold no " " followed by a column name and "=", so a space ends them.
            auto end = line.find(' ', equals);
            out[line.substr(start, equals - start)] = line.substr(equals + 1, end - equals - 1);
            start = end + 1;
        }
        return out;
    };
    // Takes row 0 of both dumps, so each must hold at least one document, and with several
    // documents only the first would be compared.
    const auto a = columns(before.at("documents").at(0));
    const auto b = columns(after.at("documents").at(0));
    std::set<std::string> out;
    for (const auto& [name, value] : a)
        if (b.at(name) != value) out.insert(name);
    return out;
}

// Runs a query inside `read` and returns the first column of its first row. The template argument
// picks how the column is read: integer unless string or double is asked for. No row is an error
// rather than a zero, so a wrong key cannot pass for a real count.
template <class T = std::int64_t>
T scalar(LibraryStore& store, const std::string& sql, const std::vector<Value>& arguments = {}) {
    return store.withDatabase([&](LibraryDatabase& database) {
        return database.read([&] {
            SQLiteDatabase::Rows rows(database.connection(), sql, arguments);
            if (!rows.next()) throw std::runtime_error("no row for " + sql);
            if constexpr (std::is_same_v<T, std::string>) {
                return rows.text(0).value_or("NULL");
            } else if constexpr (std::is_same_v<T, double>) {
                return rows.real(0);
            } else {
                return rows.integer(0);
            }
        });
    });
}

// Writes straight to the connection without going through a save, so the store's record of the
// document is not told. Tests use this to put the rows and the record at odds on purpose.
void execute(LibraryStore& store, const std::string& sql, const std::vector<Value>& arguments = {}) {
    store.withDatabase([&](LibraryDatabase& database) { database.connection().run(sql, arguments); });
}

// The folder is declared before the store because members are built in that order and destroyed in
// reverse: the path exists when the store opens its file, and the store is closed before the
// folder goes.
class LibraryDocuments : public ::testing::Test {
protected:
    TempFolder folder;
    LibraryStore store{folder.path() / "library.sqlite", [] { return now; }};

    // Turns a document's public id into the integer key that the other tables refer to. Throws
    // through `scalar` when the document is not stored.
    std::int64_t keyOf(const UUID& id) {
        return scalar(store, "SELECT key FROM documents WHERE id = ?", {Value::text(id.string())});
    }
    void addSectionRead(const UUID& id) {
        // OR IGNORE lets a test add the same section again when an earlier row is still there.
        execute(store, "INSERT OR IGNORE INTO read_sections (document_key, first_token, end_token, opened_at) VALUES (?, 0, 4, 1)",
                {Value::integer(keyOf(id))});
    }
    std::string projectOf(const UUID& id) {
        return scalar<std::string>(store,
                                   "SELECT projects.id FROM project_documents JOIN projects ON projects.key = "
                                   "project_documents.project_key WHERE document_key = ?",
                                   {Value::integer(keyOf(id))});
    }
    // Puts an unreadable body in place behind the store's back (the row's revision stays).
    void spoilBody(const UUID& id) {
        // 9 is not an encoding that the library writes, so finding it again after a save means the
        // save did not rewrite the body, and loading the body fails.
        execute(store, "UPDATE document_bodies SET encoding = 9 WHERE document_key = ?", {Value::integer(keyOf(id))});
    }
};

// The steps run in order on one entry, and each starts from what the one before it stored. Moving
// or removing a step changes what the later ones compare with, and also the revision checked at
// the end.
TEST_F(LibraryDocuments, EachSavePathWritesExactlyItsRows) {
    LibraryEntry entry(tides(), 0, std::nullopt, std::nullopt);
    // What a full rewrite of an existing document changes when the title differs. `passages` is
    // not among them: its rows come out the same, while the title that goes with each passage is
    // held in `passages_fts`.
    const std::set<std::string> full{"documents", "document_bodies", "documents_fts", "passages_fts"};
    struct Step {
        std::string name;
        std::function<void()> action;
        std::set<std::string> tables;
        std::set<std::string> documentColumns;  // checked when only `documents` changes
    };
    const std::vector<Step> steps{
        {"a new document (the first, so the fallback project is made)",
         [&] { store.save(entry); },
         {"documents", "document_bodies", "documents_fts", "read_documents", "passages", "passages_fts",
          "project_documents", "projects"},
         {}},
        {"the place alone, saved again without a load",
         [&] {
             // Going from 0 to 3 passes three words, so `words_read` changes along with the place.
             entry.position = 3;
             entry.lastOpenedAt = now;
             store.save(entry);
         },
         {"documents"},
         {"position", "words_read", "last_opened_at", "revision"}},
        {"finished, after a load",
         [&] {
             // The entry comes back from the store, so the record now rests on a load instead of a
             // save; the next save must still write the row alone. The random project id names no
             // project and must not refile the document.
             entry = *store.loadEntry(entry.id());
             entry.finishedAt = now + 1;
             store.save(entry, UUID::random());
         },
         {"documents"},
         {"words_read", "finished_at", "revision"}},
        {"a new title over the same blocks: section reads stay, passages take the title",
         [&] {
             // The blocks are the same, so the places of read sections still hold and those rows
             // must survive.
             entry.document.title = "Tides and moons";
             store.save(entry);
         },
         full,
         {}},
        {"changed blocks: section reads go",
         [&] {
             // Places of read sections are counted in the document's text. Once the text changes
             // they may point elsewhere, so the rows are removed.
             entry.document.blocks[1].runs[0].text = "Moons pull the sea.";
             store.save(entry);
         },
         {"documents", "document_bodies", "documents_fts", "passages_fts", "read_sections"},
         {}},
        {"a section plan (blocks and title as they were): no re-index",
         [&] {
             // The plan is part of the stored body but not of the searchable text, so the body is
             // rewritten while both full-text tables stay as they are.
             entry.document.sectionPlan = SectionPlan{{}, "model", now};
             store.save(entry);
         },
         {"documents", "document_bodies"},
         {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // The row must be there before the first dump is taken, or its survival or removal would
        // not show. Steps are recognised by the start of their names: renaming the title step
        // would leave it with no section read to keep, and it would pass without proving that.
        if (step.name.starts_with("a new title") || step.name.starts_with("changed blocks")) addSectionRead(entry.id());
        const Dump before = dump(store);
        step.action();
        const Dump after = dump(store);
        EXPECT_EQ(changedTables(before, after), step.tables);
        if (step.tables == std::set<std::string>{"documents"}) {
            EXPECT_EQ(changedColumns(before, after), step.documentColumns);
        }
    }

    // Six saves give revision 6: each save moves it on by one, whether it wrote the row alone or
    // the whole document.
    EXPECT_EQ(scalar(store, "SELECT revision FROM documents"), 6);
    EXPECT_EQ(scalar(store, "SELECT passages_state FROM documents"), 1);
    EXPECT_EQ(scalar(store, "SELECT has_section_plan FROM documents"), 1);
    // The import date of a new document is its creation date, not the time of the save.
    EXPECT_EQ(scalar<double>(store, "SELECT imported_at FROM read_documents"), now - day);
    EXPECT_EQ(scalar<std::string>(store, "SELECT name || ' ' || dot || ' ' || created_at FROM projects"),
              "Reading 0 800000000.0");
    // A passage is indexed with its title and the heading above it as context, so the new title
    // must have reached this row.
    EXPECT_EQ(scalar<std::string>(store, "SELECT context FROM passages_fts LIMIT 1"), "Tides and moons \u00B7 The moon");
    EXPECT_EQ(*store.loadEntry(entry.id()), entry);
}

TEST_F(LibraryDocuments, WordsReadFollowsThePlaceAndTheFinish) {
    // Positions: heading 2 words (0–1), paragraph 7 (2–8), table card (9), image card (10),
    // separator (none), paragraph 6 (11–16).
    LibraryEntry entry(tides(), 0, std::nullopt, std::nullopt);
    // The position counts how many places have been passed, and words are counted among those. At
    // 12 that is the heading's 2, the paragraph's 7, two cards without words and 1 more word: 10.
    // Hence 9, 10 and 11 all give 9. Values outside the document are held to 0 and 15, and a
    // finished document counts as fully read even at position 0.
    const struct {
        std::int64_t position;
        bool finished;
        std::int64_t words;
    } cases[]{{0, false, 0}, {-3, false, 0}, {1, false, 1}, {9, false, 9}, {10, false, 9}, {11, false, 9},
              {12, false, 10}, {99, false, 15}, {0, true, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        entry.position = c.position;
        entry.finishedAt = c.finished ? std::optional<Date>(now) : std::nullopt;
        store.save(entry);
        // The count in the row, the one the entry works out itself and the one in the summary must
        // agree, as they reach callers by different routes.
        EXPECT_EQ(scalar(store, "SELECT words_read FROM documents"), c.words);
        EXPECT_EQ(entry.wordsRead(), c.words);
        EXPECT_EQ(store.summary(entry.id())->wordsRead, c.words);
    }
    EXPECT_EQ(scalar<std::string>(store, "SELECT word_count || ' ' || token_count FROM documents"), "15 17");
}


TEST_F(LibraryDocuments, TheCacheIsTrustedOnlyForWhatTheRowStillHolds) {
    // A spoiled body shows which saves rewrote it: a progress-only save leaves it spoiled.
    LibraryEntry entry(tides(), 0, std::nullopt, std::nullopt);
    store.save(entry);
    // Tells whether the save after `between` wrote the whole document. `between` runs first
    // because it may load or save the document itself, and a load after the spoiling would fail.
    // The position moves so that the save has a change to store. The query needs no key because
    // the library holds one document.
    auto rewritesBody = [&](const std::function<void()>& between) {
        between();
        spoilBody(entry.id());
        entry.position += 1;
        store.save(entry);
        return scalar(store, "SELECT encoding FROM document_bodies") != 9;
    };
    EXPECT_FALSE(rewritesBody([] {})) << "an unchanged document is saved by its row alone";
    // The change is to a flag, not to text, so comparing the text or its hash alone would miss it.
    EXPECT_TRUE(rewritesBody([&] { entry.document.blocks[5].checked = true; })) << "any field of the document counts";
    EXPECT_TRUE(rewritesBody([&] { execute(store, "UPDATE documents SET revision = revision + 1"); }))
        << "another writer moved the row on";
    // The second store moves the row's revision on, which no longer matches the first store's
    // record, even though the content is equal.
    EXPECT_TRUE(rewritesBody([&] {
        LibraryStore other(store.databasePath());
        other.save(entry);  // the same value, through another store object
    }));
    EXPECT_TRUE(rewritesBody([&] {
        spoilBody(entry.id());
        EXPECT_THROW(store.loadEntry(entry.id()), LibraryStoreError);
    })) << "an unreadable load drops the record";
    // The broken copy has the same id as the stored document, so it is that document's record that
    // is at stake. NaN has no JSON form, which is what makes the encoding fail.
    EXPECT_TRUE(rewritesBody([&] {
        Document broken = entry.document;
        broken.createdAt = std::nan("");
        EXPECT_THROW(store.save(LibraryEntry(broken, 0, std::nullopt, std::nullopt)), EncodingError);
    })) << "a failed save drops the record";
    EXPECT_FALSE(rewritesBody([&] { ASSERT_TRUE(store.loadEntry(entry.id())); }))
        << "a load vouches for the row as a save does";
}

// A load has three cases here: nothing changed, only the row changed, or the body changed. The
// kept document may stand in for the stored one in the first two, but the place is taken from the
// row each time.
TEST_F(LibraryDocuments, ALoadTakesTheKeptDocumentOnlyWhileItsStoredBodyIsUnchanged) {
    LibraryEntry entry(tides(), 0, std::nullopt, std::nullopt);
    store.save(entry);
    // `known` gives no record for a document this store has not saved or loaded, so this may be
    // called only after such a save or load.
    auto kept = [&] {
        return store.withDatabase([&](LibraryDatabase& database) { return database.known(entry.id())->document; });
    };
    const auto saved = kept();
    EXPECT_EQ(*store.loadEntry(entry.id()), entry);
    EXPECT_EQ(kept(), saved) << "an unchanged body is not decoded again";

    LibraryStore other(store.databasePath());
    entry.position = 4;
    other.save(entry);
    EXPECT_EQ(*store.loadEntry(entry.id()), entry) << "another writer's place is read from the row";
    EXPECT_EQ(kept(), saved);

    entry.document.blocks[1].runs[0].text = "Moons pull the sea.";
    other.save(entry);
    EXPECT_EQ(*store.loadEntry(entry.id()), entry) << "another writer's body is decoded";

    Document rewritten = entry.document;
    rewritten.title = "Tides, rewritten";
    // Produces an encoding and bytes that belong together, so the rewritten row is a readable
    // body. Only the bytes change and the revision stays, so a load that compared revisions alone
    // would return the old title.
    const auto [encoding, bytes] = DocumentBody::stored(rewritten.encoded());
    execute(store, "UPDATE document_bodies SET encoding = ?, data = ? WHERE document_key = ?",
            {Value::integer(static_cast<std::int64_t>(encoding)), Value::blob(bytes), Value::integer(keyOf(entry.id()))});
    EXPECT_EQ(store.loadEntry(entry.id())->document, rewritten) << "new bytes are read even without a new revision";
}

TEST_F(LibraryDocuments, KeptDocumentsAreBoundedLeastRecentlyUsedFirst) {
    LibraryEntry a(tides(), 0, std::nullopt, std::nullopt);
    LibraryEntry b(documentOf("B", {para("b1", "Bee.")}), 0, std::nullopt, std::nullopt);
    auto budget = [&](std::size_t bytes) {
        store.withDatabase([&](LibraryDatabase& database) { database.knownBudget = bytes; });
    };
    auto kept = [&](const UUID& id) {
        return store.withDatabase([&](LibraryDatabase& database) { return database.known(id) != nullptr; });
    };
    // Like the helper of the same name above, but picks the document by key because this library
    // holds two.
    auto rewritesBody = [&](LibraryEntry& entry) {
        spoilBody(entry.id());
        entry.position += 1;
        store.save(entry);
        return scalar(store, "SELECT encoding FROM document_bodies WHERE document_key = ?",
                      {Value::integer(keyOf(entry.id()))}) != 9;
    };
    // One byte is less than any document weighs, so room is left for the latest alone and saving
    // `b` pushes `a` out.
    budget(1);
    store.save(a);
    store.save(b);
    EXPECT_FALSE(kept(a.id()));
    EXPECT_TRUE(kept(b.id())) << "the most recent stays whatever its weight";
    // The first save finds no record of `a` and writes it in full, which makes `a` the latest and
    // pushes `b` out. The second then finds the record and writes the row alone.
    EXPECT_TRUE(rewritesBody(a));
    EXPECT_FALSE(rewritesBody(a));

    // About a million bytes hold both documents. `b` was pushed out by the saves of `a`, so it has
    // to be loaded to be kept again, and that load must not cost `a` its place.
    budget(std::size_t{1} << 20);
    ASSERT_TRUE(store.loadEntry(b.id()));
    EXPECT_TRUE(kept(a.id()));
    EXPECT_TRUE(kept(b.id()));
    EXPECT_FALSE(rewritesBody(a));
    EXPECT_FALSE(rewritesBody(b));
}

// A save keeps its document even when that alone exceeds the budget, as the test above shows; a
// load does not. The caller still gets the whole document.
TEST_F(LibraryDocuments, ALoadHeavierThanTheWholeBudgetIsHandedOverNotKept) {
    LibraryEntry entry(tides(), 0, std::nullopt, std::nullopt);
    store.save(entry);
    LibraryStore reader(store.databasePath());  // a cache of its own: the load decodes
    reader.withDatabase([](LibraryDatabase& database) { database.knownBudget = 1; });
    EXPECT_EQ(*reader.loadEntry(entry.id()), entry);
    const auto keeps = [&] {
        return reader.withDatabase([&](LibraryDatabase& database) { return database.known(entry.id())->document; });
    };
    // `known` is followed without a check, so the record itself must exist; only the document
    // inside it is absent.
    EXPECT_FALSE(keeps()) << "the record stays without its document";

    spoilBody(entry.id());
    entry.position = 3;
    reader.save(entry);
    EXPECT_NE(scalar(store, "SELECT encoding FROM document_bodies"), 9) << "nothing to compare with: a full write";
    EXPECT_EQ(*reader.loadEntry(entry.id()), entry);
}

// Calls the counting function directly with made-up records. The numbers are chosen so that the
// result tells which source was used: the stored total, the cached counts or the document itself.
TEST_F(LibraryDocuments, WordsReadReusesTheCachedCounts) {
    const LibraryEntry entry(tides(), 11, std::nullopt, std::nullopt);
    LibraryDatabase::Known known;
    known.position = 11;
    known.wordsRead = 1234;  // deliberately not what the document gives: proves nothing was counted
    // Place and finish state match the record, so its total is returned as it is and no counts are
    // handed back.
    auto same = LibraryDatabase::wordsRead(entry, known);
    EXPECT_EQ(same.wordsRead, 1234);
    EXPECT_FALSE(same.counts);

    // The place differs, so the words before position 11 are counted from the document, giving 9.
    // The counts made on the way are returned so that the caller can keep them.
    known.position = 2;
    auto moved = LibraryDatabase::wordsRead(entry, known);
    EXPECT_EQ(moved.wordsRead, 9);
    EXPECT_EQ(moved.counts, BlockCounts(entry.document));

    // One block of 100 words: position 11 in it means 11 words, while the real document would give
    // 9. The result shows that the cached counts were used.
    BlockCounts cached;  // counts that are not the document's: used as they are
    cached.blocks = {BlockCounts::Count(BlockCounts::Words{100})};
    cached.wordCount = 100;
    known.counts = cached;
    EXPECT_EQ(LibraryDatabase::wordsRead(entry, known).wordsRead, 11);
    known.position = 11;
    // The place matches, but the record says finished and the entry does not, so the old total
    // cannot be used.
    known.finished = true;
    EXPECT_EQ(LibraryDatabase::wordsRead(entry, known).wordsRead, 11);
    const LibraryEntry finished(tides(), 11, std::nullopt, now);
    EXPECT_EQ(LibraryDatabase::wordsRead(finished, known).wordsRead, 1234);
    // Now the entry is finished and the record is not: the total is the cached word count of 100,
    // whatever the position.
    known.finished = false;
    EXPECT_EQ(LibraryDatabase::wordsRead(finished, known).wordsRead, 100);
}

TEST_F(LibraryDocuments, FilesIntoTheGivenProjectElseTheOldest) {
    const Document first = tides();
    store.save(LibraryEntry(first, 0, std::nullopt, std::nullopt));
    const std::string reading = projectOf(first.id);
    EXPECT_EQ(scalar(store, "SELECT count(*) FROM projects"), 1);

    const UUID older = UUID::random(), newer = UUID::random();
    // The project made by the first save dates from `now`, so these two lie on either side of it.
    // Falling back to the oldest must therefore pick Older, not the first one made and not the
    // latest.
    execute(store, "INSERT INTO projects (id, name, created_at) VALUES (?, 'Older', 1), (?, 'Newer', ?)",
            {Value::text(older.string()), Value::text(newer.string()), Value::real(now + 5)});
    const struct {
        const char* name;
        std::optional<UUID> project;
        std::string expected;
        Source::Kind kind;
    } cases[]{
        {"no project: the oldest", std::nullopt, older.string(), Source::Kind::web},
        {"a project", newer, newer.string(), Source::Kind::paste},
        {"a project that is gone: the oldest", UUID::random(), older.string(), Source::Kind::research},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Document document = documentOf(c.name, {para("b1", "Words.")}, now, c.kind);
        store.save(LibraryEntry(document, 0, std::nullopt, std::nullopt), c.project);
        EXPECT_EQ(projectOf(document.id), c.expected);
        EXPECT_EQ(scalar<double>(store, "SELECT added_at FROM project_documents WHERE document_key = ?",
                                 {Value::integer(keyOf(document.id))}),
                  now);
        // A written page has no import date until it is read.
        EXPECT_EQ(scalar(store, "SELECT count(*) FROM read_documents WHERE document_key = ?",
                         {Value::integer(keyOf(document.id))}),
                  c.kind == Source::Kind::research ? 0 : 1);
    }
    // The first save changes only the place and the second also the title, so both the short and
    // the full way of saving are shown to leave the filing alone.
    store.save(LibraryEntry(first, 5, std::nullopt, std::nullopt), newer);
    Document changed = first;
    changed.title = "Moved?";
    store.save(LibraryEntry(changed, 5, std::nullopt, std::nullopt), newer);
    EXPECT_EQ(projectOf(first.id), reading) << "a filed document never moves on a save";
    // The fallback project and the two added here: a save that names a missing project does not
    // create one.
    EXPECT_EQ(scalar(store, "SELECT count(*) FROM projects"), 3);
}

TEST_F(LibraryDocuments, BodiesAreCompressedFromTheThresholdWhenThatIsShorter) {
    // Pads the title so that the document's JSON is exactly `size` bytes.
    auto sized = [](std::size_t size, char (*filler)(std::size_t)) {
        Document document = documentOf("", {para("b1", "Short text.")});
        // With an empty title this is the size of everything else. Each filler letter adds exactly
        // one byte, as none needs escaping in JSON, so a loop from `base` to `size` lands on the
        // size asked for.
        const std::size_t base = document.encoded().size();
        for (std::size_t i = base; i < size; ++i) document.title += filler(i);
        EXPECT_EQ(document.encoded().size(), size);
        return document;
    };
    auto oneLetter = [](std::size_t) { return 'a'; };
    // The generator has a fixed seed, so the text is the same on each run. The 4096 letters are
    // more than the 1025-byte case uses, so no stretch of them repeats and gives the compressor an
    // easy match.
    auto scattered = [](std::size_t i) {
        static const std::string noise = [] {
            const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
            std::mt19937 random(42);
            std::string out;
            for (int n = 0; n < 4096; ++n) out += letters[random() % letters.size()];
            return out;
        }();
        return noise[i % noise.size()];
    };
    // The first two cases sit on either side of the limit: 1024 bytes stay plain and 1025 are
    // compressed. The third has the same size as the second but other content, so size alone does
    // not decide.
    const struct {
        std::size_t size;
        char (*filler)(std::size_t);
        DocumentBody::Encoding encoding;
    } cases[]{
        {1024, oneLetter, DocumentBody::Encoding::json},
        {1025, oneLetter, DocumentBody::Encoding::lzfseJSON},
        {1025, scattered, DocumentBody::Encoding::json},  // not shorter when compressed
        {50'000, oneLetter, DocumentBody::Encoding::lzfseJSON},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const Document document = sized(c.size, c.filler);
        const DocumentBody body(document);
        EXPECT_EQ(body.encoding, c.encoding);
        if (c.encoding == DocumentBody::Encoding::json) {
            EXPECT_EQ(std::string(body.data.begin(), body.data.end()), document.encoded());
        } else {
            EXPECT_LT(body.data.size(), c.size);
            EXPECT_EQ(Lzfse::decode(body.data).size(), c.size);
        }
        EXPECT_EQ(body.blocksHash, blocksHash(document));
        EXPECT_EQ(body.counts, BlockCounts(document));
        // Decodes from the stored number and bytes alone, as a load does, so the encoding written
        // beside the data must be enough to read it back.
        EXPECT_EQ(DocumentBody::document(static_cast<std::int64_t>(body.encoding), body.data), document);

        store.save(LibraryEntry(document, 0, std::nullopt, std::nullopt));
        EXPECT_EQ(scalar(store, "SELECT encoding FROM document_bodies WHERE document_key = ?",
                         {Value::integer(keyOf(document.id))}),
                  static_cast<std::int64_t>(c.encoding));
        EXPECT_EQ(store.loadEntry(document.id)->document, document);
    }

    // A body's JSON is bounded by what loading will decompress: one byte over is refused as an
    // encoding failure before anything is written.
    const Document big = sized(50'000, oneLetter);
    // The limit itself is allowed: 50,000 bytes pass with a limit of 50,000 and fail with 49,999.
    // It applies to the JSON before compression, which for this text is far smaller.
    EXPECT_NO_THROW(DocumentBody(big, 50'000));
    EXPECT_THROW(DocumentBody(big, 49'999), EncodingError);
}

TEST_F(LibraryDocuments, AnUnreadableBodyIsReportedAndTheRestOfTheLibraryStays) {
    const Document intact = tides();
    store.save(LibraryEntry(intact, 0, std::nullopt, std::nullopt));
    const Document other = documentOf("Other", {para("b1", "Elsewhere.")});
    store.save(LibraryEntry(other, 0, std::nullopt, std::nullopt));
    // A valid compressed body that belongs to `intact`. Cut in half it serves as the damaged
    // stream; whole, but stored under another document, it decodes well and must be refused
    // because its content carries the wrong id.
    const Bytes stream = Lzfse::encode(toBytes(intact.encoded()));
    const Bytes truncated(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(stream.size() / 2));
    const struct {
        const char* name;
        std::string sql;  // run with the spoiled document's key
        std::vector<Value> values;
    } cases[]{
        {"no body row", "DELETE FROM document_bodies WHERE document_key = ?", {}},
        {"an unknown encoding", "UPDATE document_bodies SET encoding = 2 WHERE document_key = ?", {}},
        {"a negative encoding", "UPDATE document_bodies SET encoding = -1 WHERE document_key = ?", {}},
        {"a damaged stream", "UPDATE document_bodies SET encoding = 1, data = ? WHERE document_key = ?",
         {Value::blob(truncated)}},
        {"plain JSON marked compressed", "UPDATE document_bodies SET encoding = 1, data = ? WHERE document_key = ?",
         {Value::blob(toBytes(intact.encoded()))}},
        {"JSON that is no document", "UPDATE document_bodies SET encoding = 0, data = ? WHERE document_key = ?",
         {Value::blob(toBytes(R"({"id":"x"})"))}},
        {"bytes that are no JSON", "UPDATE document_bodies SET encoding = 0, data = ? WHERE document_key = ?",
         {Value::blob(Bytes{0xff, 0x00, 0x7b})}},
        {"another document's body", "UPDATE document_bodies SET encoding = 1, data = ? WHERE document_key = ?",
         {Value::blob(stream)}},
    };
    std::vector<UUID> spoiled;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name goes into the title and the text, so the search further down can find
        // this document by it.
        const Document document = documentOf(c.name, {para("b1", std::string("Text of ") + c.name)});
        LibraryEntry entry(document, 1, std::nullopt, std::nullopt);
        store.save(entry);
        spoiled.push_back(document.id);
        auto values = c.values;
        // The key is added last because each statement has the document's key as its final
        // parameter, after any data.
        values.push_back(Value::integer(keyOf(document.id)));
        execute(store, c.sql, values);

        const auto error = caught<LibraryStoreError>([&] { store.loadEntry(document.id); });
        EXPECT_EQ(error.kind(), LibraryStoreError::Case::unreadableDocument);
        EXPECT_EQ(error.document(), document.id);
        EXPECT_STREQ(error.what(), "The document could not be read");
        // Finding a document by its hash loads the body too, so it reports the same failure
        // instead of claiming there is no match. The summary and the search read other tables and
        // still work.
        EXPECT_THROW(store.entry(blocksHash(document)), LibraryStoreError);
        EXPECT_TRUE(store.summary(document.id));
        EXPECT_EQ(store.search(c.name).size(), 1u);

        // The next save writes the body again: the failed load left nothing to trust.
        entry.position = 2;
        store.save(entry);
        EXPECT_EQ(*store.loadEntry(document.id), entry);
        // Spoiled a second time so that the checks after the loop run with every such document
        // unreadable at once, and show that listing and loading the others still work.
        execute(store, c.sql, values);
    }
    const auto summaries = store.summaries();
    EXPECT_EQ(summaries.size(), spoiled.size() + 2);
    EXPECT_EQ(store.loadEntry(intact.id)->document, intact);
    EXPECT_EQ(store.loadEntry(other.id)->document, other);
    EXPECT_FALSE(store.loadEntry(UUID::random()));
}

TEST_F(LibraryDocuments, AFailureInsideTheSaveLeavesNoTrace) {
    LibraryEntry entry(tides(), 0, std::nullopt, std::nullopt);
    auto refusePassages = [&](bool on) {
        // A TEMP trigger belongs to this connection and is not stored in the file. It makes the
        // insert into `passages` fail, which comes late enough in a save for earlier writes to
        // need undoing.
        store.withDatabase([&](LibraryDatabase& database) {
            database.connection().execute(
                on ? "CREATE TEMP TRIGGER refuse BEFORE INSERT ON passages BEGIN SELECT RAISE(ABORT, 'refused'); END"
                   : "DROP TRIGGER temp.refuse");
        });
    };

    // A new document: passages fail after the row, body, full-text row, import date and
    // (first) project were written.
    refusePassages(true);
    Dump before = dump(store);
    auto error = caught<LibraryStoreError>([&] { store.save(entry); });
    EXPECT_EQ(error.kind(), LibraryStoreError::Case::sqlite);
    EXPECT_EQ(dump(store), before);
    EXPECT_FALSE(store.summary(entry.id()));
    refusePassages(false);

    // A changed document: everything stays as the last good save left it, and the cache no
    // longer vouches for that save.
    store.save(entry);
    // Changed blocks remove section reads, so this row shows whether that removal is undone too.
    // The spoiled body shows whether the next good save writes in full.
    addSectionRead(entry.id());
    spoilBody(entry.id());
    refusePassages(true);
    before = dump(store);
    LibraryEntry changed = entry;
    changed.document.blocks[1].runs[0].text = "Changed.";
    changed.document.title = "Changed";
    EXPECT_THROW(store.save(changed), LibraryStoreError);
    EXPECT_EQ(dump(store), before);
    refusePassages(false);
    // The blocks are those stored before, so only the place has changed. The load below can
    // succeed only if the save replaced the spoiled body, which it does because the failed save
    // dropped the record.
    entry.position = 4;
    store.save(entry);
    EXPECT_EQ(*store.loadEntry(entry.id()), entry);
    EXPECT_EQ(scalar(store, "SELECT count(*) FROM read_sections"), 1);

    // An encoding failure stops the save before anything is written.
    before = dump(store);
    LibraryEntry broken(documentOf("Broken", {para("b1", "x")}, std::nan("")), 0, std::nullopt, std::nullopt);
    EXPECT_THROW(store.save(broken), EncodingError);
    EXPECT_EQ(dump(store), before);
}

TEST_F(LibraryDocuments, ManyThreadsSaveAndLoadThroughTheQueue) {
    constexpr int threads = 4, perThread = 12;
    std::vector<std::future<std::vector<LibraryEntry>>> work;
    for (int t = 0; t < threads; ++t) {
        // `t` is captured by value because the work may run after the loop has moved on. The
        // library is passed in by the queue, so the task does not use the outer store directly.
        work.push_back(store.off([t](LibraryStore& library) {
            std::vector<LibraryEntry> saved;
            for (int i = 0; i < perThread; ++i) {
                std::vector<Block> blocks;
                // Documents grow from 1 paragraph to 34, so the threads hand in work of different
                // sizes.
                for (int b = 0; b <= i * 3; ++b)
                    blocks.push_back(para("b" + std::to_string(b + 1), "Thread " + std::to_string(t) + " paragraph " +
                                                                           std::to_string(b) + " of some words"));
                LibraryEntry entry(documentOf("T" + std::to_string(t) + " #" + std::to_string(i), blocks), 0,
                                   std::nullopt, std::nullopt);
                library.save(entry);
                entry.position = i;
                library.save(entry);
                const auto loaded = library.loadEntry(entry.id());
                // Throws so that the failure stops this task and travels through the future: `get`
                // below rethrows it on the test's own thread.
                if (!loaded || !(*loaded == entry)) throw std::runtime_error("a document came back changed");
                saved.push_back(entry);
            }
            return saved;
        }));
    }
    std::vector<LibraryEntry> all;
    for (auto& w : work)
        for (auto& entry : w.get()) all.push_back(std::move(entry));
    ASSERT_EQ(store.summaries().size(), static_cast<std::size_t>(threads * perThread));
    for (const auto& entry : all) {
        EXPECT_EQ(*store.loadEntry(entry.id()), entry);
        EXPECT_EQ(store.summary(entry.id())->wordsRead, entry.wordsRead());
    }
    // Two saves for each of the 48 documents. For `i` = 0 the second save changes nothing, and its
    // revision still becomes 2.
    EXPECT_EQ(scalar(store, "SELECT count(*) FROM documents WHERE revision = 2 AND passages_state = 1"),
              threads * perThread);
}

TEST_F(LibraryDocuments, SummariesListTheMostRecentFirst) {
    // The three are saved in an order that differs from the expected one. The second is the oldest
    // by creation, 30 days, but was opened a day ago, so it must come before the unopened one from
    // last week.
    Document today = documentOf("Created today", {para("b1", "One two three.")}, now);
    Document yesterday = documentOf("Opened yesterday", {para("b1", "Four.")}, now - 30 * day);
    yesterday.source = Source(Source::Kind::web, std::string("Safari"), std::string("https://example.com/a"), true);
    yesterday.sectionPlan = SectionPlan{{}, "m", now};
    Document lastWeek = documentOf("Created last week", {para("b1", "Five six.")}, now - 7 * day);
    lastWeek.source.partial = false;
    store.save(LibraryEntry(today, 0, std::nullopt, std::nullopt));
    const LibraryEntry opened(yesterday, 1, now - day, now - day);
    store.save(opened);
    store.save(LibraryEntry(lastWeek, 0, std::nullopt, std::nullopt));

    const auto list = store.summaries();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, today.id);
    EXPECT_EQ(list[1].id, yesterday.id);
    EXPECT_EQ(list[2].id, lastWeek.id);
    EXPECT_EQ(list[1].sortDate(), now - day);
    EXPECT_EQ(list[2].sortDate(), now - 7 * day);

    // The database's row is the entry's own summary with the read dates and notes added.
    LibrarySummary expected = opened.summary();
    // A summary read from the database comes without the source's `record`, so it is cleared
    // before the two are compared. The import date is the creation date, as the document was saved
    // for the first time here.
    expected.source.record.reset();
    expected.read.importedAt = now - 30 * day;
    EXPECT_EQ(list[1], expected);
    EXPECT_EQ(*store.summary(yesterday.id), expected);
    EXPECT_EQ(list[1].source.partial, std::optional<bool>(true));
    EXPECT_EQ(list[2].source.partial, std::nullopt) << "false reads back as absent";
    EXPECT_FALSE(store.summary(UUID::random()));

    // Notes are a document's indexed margin threads; odd rows read as far as they can.
    const auto key = keyOf(today.id);
    execute(store, "INSERT INTO margin_threads (id, document_key, created_at, body) VALUES ('T1', ?, 0, '{}')",
            {Value::integer(key)});
    execute(store, "INSERT INTO passages (document_key, block, thread_id) VALUES (?, -1, 'T1')", {Value::integer(key)});
    // A source kind that is not known reads as a paste and an empty address as none, so a strange
    // row is still listed.
    execute(store, "UPDATE documents SET source_kind = 'clipping', source_url = '' WHERE key = ?",
            {Value::integer(key)});
    // Without a usable id the document cannot be named to a caller. It drops out of the list,
    // leaving two, and out of the search, though its text is still indexed.
    execute(store, "UPDATE documents SET id = 'not a uuid' WHERE id = ?", {Value::text(lastWeek.id.string())});
    const auto odd = store.summaries();
    ASSERT_EQ(odd.size(), 2u);
    EXPECT_EQ(odd[0].notes, 1);
    EXPECT_EQ(odd[0].source.kind, Source::Kind::paste);
    EXPECT_EQ(odd[0].source.url, std::nullopt);
    EXPECT_EQ(odd[1].notes, 0);
    EXPECT_EQ(store.search("Five"), std::vector<UUID>{});
}

TEST_F(LibraryDocuments, TheSameBlocksAreFoundByTheirHash) {
    const std::vector<Block> blocks{para("b1", "Same words in both.")};
    Document a = documentOf("A", blocks, now - 2 * day);
    Document b = documentOf("B", blocks, now - 3 * day);
    store.save(LibraryEntry(a, 0, std::nullopt, std::nullopt));
    store.save(LibraryEntry(b, 0, std::nullopt, std::nullopt));
    const std::string hash = blocksHash(a);
    // The hash covers the blocks and not the title, so both documents match. Neither has been
    // opened, so the creation dates decide: two days ago beats three.
    EXPECT_EQ(store.entry(hash)->id(), a.id) << "created later";

    store.save(LibraryEntry(b, 0, now - day, std::nullopt));
    EXPECT_EQ(store.entry(hash)->id(), b.id) << "opened later";
    EXPECT_EQ(store.entry(hash)->lastOpenedAt, now - day);

    store.save(LibraryEntry(a, 0, now - day, std::nullopt));
    // Both were last opened at the same moment, and the tie goes to the smaller id as text
    // although `a` was created later. The ids are random, so the winner has to be worked out on
    // each run.
    const UUID first = std::min(a.id.string(), b.id.string()) == a.id.string() ? a.id : b.id;
    EXPECT_EQ(store.entry(hash)->id(), first) << "equal dates: the smaller id";
    EXPECT_EQ(store.withDatabase([&](LibraryDatabase& database) { return database.documentID(hash); }), first);
    EXPECT_FALSE(store.entry(std::string(64, '0')));
}

TEST_F(LibraryDocuments, SearchWeighsTitlesAboveText) {
    const Document inText = documentOf("Harbours", {para("b1", "The lighthouse keeper")});
    const Document inTitle = documentOf("Lighthouse", {para("b1", "The harbour keeper")});
    // The first accent is one composed character, while the one in the table's first cell is a
    // plain letter followed by a combining mark. A query without accents must find both forms,
    // with one word in the title and two in the table.
    const Document accented = documentOf("Caf\u00E9 notes", {Block("b1", Kind::table({{"Cre\u0300me", "br\u00FBl\u00E9e"}}))});
    for (const auto& document : {inText, inTitle, accented})
        store.save(LibraryEntry(document, 0, std::nullopt, std::nullopt));

    // Expected lists are in rank order. The quoted phrase leaves out the document with
    // "Lighthouse" in its title, because there the two words are not side by side. A query of
    // punctuation alone has no words and gives an empty result, not an error.
    const struct {
        std::string query;
        std::vector<UUID> expected;
    } cases[]{
        {"lighthouse", {inTitle.id, inText.id}},
        {"LIGHT", {inTitle.id, inText.id}},  // a word also matches longer words
        {"\"lighthouse keeper\"", {inText.id}},
        {"cafe creme brulee", {accented.id}},
        {"!?.,", {}},
        {"keeper\" OR title:*", {}},  // typed syntax is text, not query
        {"submarine", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(store.search(c.query), c.expected);
    }
}

TEST_F(LibraryDocuments, DeletingTakesEverythingButHighlights) {
    const LibraryEntry entry(tides(), 0, std::nullopt, std::nullopt);
    store.save(entry);
    addSectionRead(entry.id());
    const auto key = keyOf(entry.id());
    execute(store,
            "INSERT INTO highlights (id, kind, text, document_key, document_id, document_title, highlighted_at) "
            "VALUES ('H1', 'selection', 'moon', ?, ?, 'Tides', 0)",
            {Value::integer(key), Value::text(entry.id().string())});
    store.deleteDocument(entry.id());
    // Deleting a document that is not there does nothing and is not an error.
    store.deleteDocument(UUID::random());
    // The project made for the first document stays when its last document goes; the other dumped
    // tables must be empty, the full-text ones included.
    for (const auto& [table, rows] : dump(store)) {
        if (table != "projects") {
            EXPECT_TRUE(rows.empty()) << table;
        }
    }
    // The link by key is cleared when the document goes, while the id stored as text stays, so the
    // highlight still records where it came from.
    EXPECT_EQ(scalar<std::string>(store, "SELECT coalesce(document_key, 'gone') || ' ' || document_id FROM highlights"),
              "gone " + entry.id().string());
    EXPECT_FALSE(store.loadEntry(entry.id()));
    EXPECT_TRUE(store.search("moon").empty());

    store.save(entry);  // saved again: a new document, written in full
    EXPECT_EQ(*store.loadEntry(entry.id()), entry);
    // A record left over from before the deletion would lead to a save of the row alone, with no
    // row to update. Revision 1 shows that the document was inserted anew.
    EXPECT_EQ(scalar(store, "SELECT revision FROM documents"), 1);
}

TEST(LibraryEntry, JsonKeepsItsKeysInOrderAndLeavesAbsentDatesOut) {
    const Document document = tides();
    // 10.5 and 20.25 have exact binary forms, so the comparison after the round trip needs no
    // tolerance.
    const LibraryEntry full(document, 7, 10.5, 20.25);
    const ordered_json json = full.toJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"document", "position", "lastOpenedAt", "finishedAt"}));
    EXPECT_EQ(json["document"], document.toJson());
    EXPECT_EQ(LibraryEntry::fromJson(json), full);

    const LibraryEntry bare(document, 0, std::nullopt, std::nullopt);
    keys.clear();
    // Kept in a variable because `items()` refers to the object it is called on, and a temporary
    // could be gone before the loop uses it.
    const ordered_json bareJson = bare.toJson();
    for (const auto& [key, value] : bareJson.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"document", "position"}));
    EXPECT_EQ(LibraryEntry::fromJson(*Json::parseOrdered(Json::write(bare.toJson()))), bare);
    EXPECT_THROW(LibraryEntry::fromJson(*Json::parseOrdered(R"({"position": 1})")), DecodingError);
    // A fractional position is refused, not rounded, and so is JSON without a document.
    EXPECT_THROW(LibraryEntry::fromJson(*Json::parseOrdered(
                     R"({"document": )" + document.encoded() + R"(, "position": 1.5})")),
                 DecodingError);
}

TEST(DocumentBody, SearchTextIsOneLinePerBlock) {
    // Inside a TEST body the plain name `Run` finds the member function of testing::Test, so the
    // text type needs its namespace here.
    const Document document = documentOf("T", {Block("b1", Kind::heading(2), {nivlet::Run("Head"), nivlet::Run("ing")}),
                                               Block("b2", Kind::table({{"a", "b"}, {"c"}})),
                                               Block("b3", Kind::separator()),
                                               Block("b4", Kind::image("alt text")),
                                               Block("b5", Kind::code(), {nivlet::Run("x = 1")})});
    // Runs of a block join without a gap, so "Head" and "ing" make one word. Table cells are
    // joined by spaces and rows by line breaks, so the table takes two lines. The separator leaves
    // an empty line, and the image gives its description.
    EXPECT_EQ(searchText(document), "Heading\na b\nc\n\nalt text\nx = 1");
    EXPECT_EQ(searchText(documentOf("T", {})), "");
}

}  // namespace
}  // namespace nivlet::library_documents_test
