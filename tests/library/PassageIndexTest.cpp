/*
 * Checks how documents and margin threads are turned into searchable passages, both directly with
 * indexPassages and in bulk with backfillPassages. The fixture writes rows straight into a
 * temporary library, lets PassageIndex work on the same connection, and reads back the passages,
 * their full-text rows and the passages_state of each item. Direct indexing runs inside
 * database.write, so that a failure rolls back with the caller's transaction; the backfill is
 * called outside one and commits item by item. Progress values compare as indexed, unreadable and
 * total, counting documents and threads together.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "library/DocumentBody.h"
#include "library/LibraryDatabase.h"
#include "library/LibraryStore.h"
#include "library/PassageIndex.h"
#include "platform/Lzfse.h"
#include "support/PassageDocuments.h"
#include "support/TempFolder.h"

namespace nivlet::passage_index_test {
namespace {

using Kind = Block::Kind;
using Value = SQLiteDatabase::Value;

using test::block;
using test::documentOf;
using test::para;
using test::tidesDocument;

// Gives each test its own library. The members depend on their order: the folder must exist before
// the database opens in it, db refers into database, and destruction runs the other way, closing
// the database before the folder goes.
class PassageIndexTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    LibraryDatabase database{folder.path() / "library.sqlite"};
    SQLiteDatabase& db = database.connection();

    // A document row with its stored body (no body row when `encoding` is absent).
    std::int64_t insertDocument(const std::string& title, std::optional<std::int64_t> encoding = std::nullopt,
                                const Bytes& data = {}) {
        // passages_state is not set here, so a new row starts with the column's default, which the
        // tests expect to read as notIndexed.
        db.run("INSERT INTO documents (id, title, source_kind, created_at, word_count, token_count, blocks_hash) "
               "VALUES (?, ?, 'file', 0, 0, 0, '')",
               {Value::text(UUID::random().string()), Value::text(title)});
        // Read before the body is inserted, because that insert could change the connection's last
        // row id.
        const std::int64_t key = db.lastInsertRowID();
        if (encoding)
            db.run("INSERT INTO document_bodies (document_key, encoding, data) VALUES (?, ?, ?)",
                   {Value::integer(key), Value::integer(*encoding), Value::blob(data)});
        return key;
    }
    // Encoding 0 stands for plain JSON, so the backfill can read this body without decompressing
    // it.
    std::int64_t insertStored(const Document& doc) { return insertDocument(doc.title, 0, toBytes(doc.encoded())); }

    void insertThread(const UUID& id, std::int64_t documentKey, const std::string& body) {
        db.run("INSERT INTO margin_threads (id, document_key, created_at, body) VALUES (?, ?, 0, ?)",
               {Value::text(id.string()), Value::integer(documentKey), Value::text(body)});
    }

    // block|heading|thread|context|text, ordered by id.
    std::vector<std::string> rows(std::optional<std::int64_t> documentKey = std::nullopt) {
        std::vector<std::string> out;
        // The key is bound twice because each ? is a parameter of its own; with NULL the first
        // test is true and passages of all documents are returned. The join pairs a passage with
        // the full-text row whose rowid equals its id, so a passage without such a row would be
        // missing from the result.
        SQLiteDatabase::Rows r(db,
                               "SELECT p.block, p.heading, p.thread_id, f.context, f.text FROM passages p "
                               "JOIN passages_fts f ON f.rowid = p.id WHERE ? IS NULL OR p.document_key = ? ORDER BY p.id",
                               {documentKey ? Value::integer(*documentKey) : Value::null(),
                                documentKey ? Value::integer(*documentKey) : Value::null()});
        while (r.next())
            out.push_back(std::to_string(r.integer(0)) + "|" + r.text(1).value_or("NULL") + "|" +
                          (r.isNull(2) ? "doc" : "thread") + "|" + r.text(3).value_or("") + "|" + r.text(4).value_or(""));
        return out;
    }
    // A table name cannot be a bound parameter, so it is joined into the SQL; the callers pass
    // literals.
    std::int64_t count(const std::string& table) { return *db.integerValue("SELECT count(*) FROM " + table); }
    std::int64_t stateOf(std::int64_t key) {
        return *db.integerValue("SELECT passages_state FROM documents WHERE key = ?", {Value::integer(key)});
    }
    std::int64_t threadState(const UUID& id) {
        return *db.integerValue("SELECT passages_state FROM margin_threads WHERE id = ?", {Value::text(id.string())});
    }
};

// A fake thread body: "quote|context|note", with "!" for an undecodable body.
std::optional<ThreadPassage> readFakeThread(std::string_view body, const UUID& id) {
    if (body == "!") return std::nullopt;
    // For "q|c|note 0" the bars are at 1 and 3, giving the quote "q", the context "c" and the note
    // "note 0". For "|ctx|" the first bar is at 0, so the quote stays unset and the note is empty.
    const auto a = body.find('|');
    const auto b = body.find('|', a + 1);
    ThreadPassage t;
    t.id = id;
    if (a > 0) t.quote = std::string(body.substr(0, a));
    t.context = std::string(body.substr(a + 1, b - a - 1));
    t.noteText = std::string(body.substr(b + 1));
    return t;
}

TEST_F(PassageIndexTest, IndexesPiecesWithNormalisedContexts) {
    const Document doc = tidesDocument();
    const std::int64_t key = insertDocument(doc.title);
    database.write([&] { PassageIndex::indexPassages(database, doc, key); });
    // The text before the first heading has a NULL heading and the title alone as its context.
    // Later rows join title and heading with a middle dot and keep the heading's own outer blanks,
    // hence two spaces after the dot. Blocks 1 and 5 give no passage, yet the others keep their
    // numbers.
    const std::vector<std::string> expected{
        "0|NULL|doc|Tid\u00E9s|Before any heading.",
        "2| Caf\u00E9 tides |doc|Tid\u00E9s \u00B7  Caf\u00E9 tides |Moons pull the sea.",
        "3| Caf\u00E9 tides |doc|Tid\u00E9s \u00B7  Caf\u00E9 tides |a \u00B7 b\nc",
        "4| Caf\u00E9 tides |doc|Tid\u00E9s \u00B7  Caf\u00E9 tides |A tide chart",
        "6| Caf\u00E9 tides |doc|Tid\u00E9s \u00B7  Caf\u00E9 tides |print(1)",
    };
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(stateOf(key), PassageIndex::indexed);

    // The porter tokenizer finds stems; diacritics are folded.
    EXPECT_EQ(*db.integerValue("SELECT count(*) FROM passages_fts WHERE passages_fts MATCH 'pulling'"), 1);
    // The word stands in the context of the four passages under the heading and not in their
    // texts, so this also shows that contexts are searched.
    EXPECT_EQ(*db.integerValue("SELECT count(*) FROM passages_fts WHERE passages_fts MATCH 'cafe'"), 4);

    // Only headings and separators: no passage, yet indexed.
    const std::int64_t bare = insertDocument("Bare");
    // The state has to become indexed even with nothing to store, or the backfill would take this
    // document up again on each run.
    database.write([&] {
        PassageIndex::indexPassages(
            database, documentOf("Bare", {block("b1", Kind::heading(1), "H"), block("b2", Kind::separator())}), bare);
    });
    EXPECT_TRUE(rows(bare).empty());
    EXPECT_EQ(stateOf(bare), PassageIndex::indexed);
}

TEST_F(PassageIndexTest, RolledBackSaveLeavesNoPassage) {
    const std::int64_t key = insertDocument("T");
    // The exception leaves the write block after the passages were inserted, so the transaction
    // must take back the passages, their full-text rows and the new state together.
    EXPECT_THROW(database.write([&] {
        PassageIndex::indexPassages(database, tidesDocument(), key);
        throw std::runtime_error("the save failed after indexing");
    }),
                 std::runtime_error);
    EXPECT_EQ(count("passages"), 0);
    EXPECT_EQ(count("passages_fts"), 0);
    EXPECT_EQ(stateOf(key), PassageIndex::notIndexed);

    // A failing statement inside indexing is thrown; the caller's rollback keeps the old rows.
    database.write([&] { PassageIndex::indexPassages(database, tidesDocument(), key); });
    // RAISE(ABORT) undoes just the failing statement and leaves the transaction open. The five old
    // passages therefore survive because write rolls back whatever the reindexing had done before
    // it.
    db.execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON passages BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(database.write([&] { PassageIndex::indexPassages(database, documentOf("T", {para("b1", "new")}), key); }),
                 LibraryStoreError);
    EXPECT_EQ(rows(key).size(), 5u);
}

TEST_F(PassageIndexTest, ReindexingReplacesOnlyTheDocumentsOwnPassages) {
    const std::int64_t key = insertDocument("T");
    const std::int64_t other = insertDocument("Other");
    const UUID threadID = UUID::random();
    // The body "x" is never decoded here, since the thread's passage is handed to indexPassages
    // directly.
    insertThread(threadID, key, "x");
    database.write([&] {
        PassageIndex::indexPassages(database, tidesDocument(), key);
        PassageIndex::indexPassages(database, documentOf("Other", {para("b1", "untouched")}), other);
        PassageIndex::indexPassages(database, *readFakeThread("the quote|the quote cited|my note", threadID), key);
    });
    // Five passages from the document and one from its thread, all under the same document key.
    ASSERT_EQ(rows(key).size(), 6u);

    database.write([&] { PassageIndex::indexPassages(database, documentOf("T2", {para("b1", "Rewritten.")}), key); });
    // A thread's passage has block -1, its quote in the heading column and its note as the text.
    // It comes first because rows sorts by passage id and the rewritten document passage was
    // inserted later.
    EXPECT_EQ(rows(key), (std::vector<std::string>{"-1|the quote|thread|the quote cited|my note", "0|NULL|doc|T2|Rewritten."}));
    EXPECT_EQ(rows(other), (std::vector<std::string>{"0|NULL|doc|Other|untouched"}));
    // Equal counts show that replacing passages left no stale full-text rows behind.
    EXPECT_EQ(count("passages_fts"), count("passages"));

    // A thread whose note became empty loses its passage and stays indexed.
    database.write([&] { PassageIndex::indexPassages(database, *readFakeThread("|ctx|", threadID), key); });
    EXPECT_EQ(rows(key), (std::vector<std::string>{"0|NULL|doc|T2|Rewritten."}));
    EXPECT_EQ(threadState(threadID), PassageIndex::indexed);
}

TEST_F(PassageIndexTest, BackfillSpendsItsBudgetOnDocumentsFirst) {
    std::vector<std::int64_t> keys;
    for (int i = 0; i < 3; ++i) keys.push_back(insertStored(documentOf("D" + std::to_string(i), {para("b1", "text")})));
    std::vector<UUID> threads;
    for (int i = 0; i < 4; ++i) {
        // Ids fall while i rises: threads[0] ends in 4 and threads[3] in 1. Insertion order and id
        // order thus differ, and the test can tell which one the backfill follows.
        threads.push_back(*UUID::parse("00000000-0000-0000-0000-00000000000" + std::to_string(4 - i)));
        insertThread(threads.back(), keys[0], "q|c|note " + std::to_string(i));
    }
    ThreadReader reader = [&](std::string_view body) {
        // The row's id is not in this fake body; find it by the note.
        const int i = body.back() - '0';
        return readFakeThread(body, threads[i]);
    };

    // Three documents and four threads make seven items, none of them handled yet.
    EXPECT_EQ(PassageIndex::passageProgress(database), PassageIndexProgress(0, 0, 7));
    // A budget of two is used up by two documents, so the third document and all threads are left.
    EXPECT_EQ(PassageIndex::backfillPassages(database, 2, reader), PassageIndexProgress(2, 0, 7));
    EXPECT_EQ(stateOf(keys[2]), PassageIndex::notIndexed);

    // Budget 5 with one document and four threads left: the document, then the lowest ids.
    const PassageIndexProgress progress = PassageIndex::backfillPassages(database, 5, reader);
    EXPECT_EQ(progress, PassageIndexProgress(7, 0, 7));
    EXPECT_TRUE(progress.isDone());

    PassageIndex::resetPassages(database);
    EXPECT_EQ(PassageIndex::passageProgress(database), PassageIndexProgress(0, 0, 7));
    EXPECT_EQ(count("passages"), 0);
    EXPECT_EQ(count("passages_fts"), 0);

    // After the reset the same budget covers three documents and two threads. Those are the two
    // lowest ids, although they were inserted last.
    EXPECT_EQ(PassageIndex::backfillPassages(database, 5, reader), PassageIndexProgress(5, 0, 7));
    EXPECT_EQ(threadState(threads[3]), PassageIndex::indexed);  // id ...01
    EXPECT_EQ(threadState(threads[2]), PassageIndex::indexed);  // id ...02
    EXPECT_EQ(threadState(threads[1]), PassageIndex::notIndexed);

    // A negative budget is no limit; without a reader threads wait for later.
    PassageIndex::resetPassages(database);
    // Threads still count in the total without a reader, so progress stops at 3 of 7 until a later
    // call supplies one.
    EXPECT_EQ(PassageIndex::backfillPassages(database, -1), PassageIndexProgress(3, 0, 7));
    EXPECT_EQ(PassageIndex::backfillPassages(database, -1, reader), PassageIndexProgress(7, 0, 7));
}

TEST_F(PassageIndexTest, BackfillMatchesAThreadRowByItsOwnId) {
    // A row whose id is written in lower case: the body decodes to the same UUID, and the
    // backfill must still find and mark the row, or it would retry it for ever.
    const std::int64_t key = insertStored(documentOf("D", {para("b1", "text")}));
    const UUID id = UUID::random();
    std::string lower = id.string();
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    db.run("INSERT INTO margin_threads (id, document_key, created_at, body) VALUES (?, ?, 0, 'q|c|note')",
           {Value::text(lower), Value::integer(key)});
    // The reader returns the parsed UUID, which no longer tells how the row spelled its id.
    ThreadReader reader = [&](std::string_view body) { return readFakeThread(body, id); };

    // The document and the thread both count as indexed, which needs the state update to have
    // reached the lower-case row.
    EXPECT_EQ(PassageIndex::backfillPassages(database, -1, reader), PassageIndexProgress(2, 0, 2));
    // The passage is looked up by the row's own spelling, so it must have been stored in a form
    // that matches it.
    EXPECT_EQ(*db.integerValue("SELECT count(*) FROM passages WHERE thread_id = ?", {Value::text(lower)}), 1);
}

TEST_F(PassageIndexTest, BackfillResumesAfterAnInterruption) {
    std::vector<std::int64_t> keys;
    for (int i = 0; i < 3; ++i) keys.push_back(insertStored(documentOf("D", {para("b1", "one"), para("b2", "two")})));
    // Blocks count from 0, so the trigger fires on the second paragraph of the second document,
    // when the passage for its first paragraph has already been written.
    db.execute("CREATE TEMP TRIGGER interrupt BEFORE INSERT ON passages WHEN new.document_key = " +
               std::to_string(keys[1]) + " AND new.block = 1 BEGIN SELECT RAISE(ABORT, 'interrupted'); END");
    EXPECT_THROW(PassageIndex::backfillPassages(database, -1), LibraryStoreError);
    // The failed item's transaction must be closed again, or the next backfill on this connection
    // could not begin its own.
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(stateOf(keys[0]), PassageIndex::indexed);  // committed before the failure
    EXPECT_EQ(stateOf(keys[1]), PassageIndex::notIndexed);
    EXPECT_TRUE(rows(keys[1]).empty());  // its half-written item rolled back
    EXPECT_EQ(stateOf(keys[2]), PassageIndex::notIndexed);
    EXPECT_EQ(PassageIndex::passageProgress(database), PassageIndexProgress(1, 0, 3));

    db.execute("DROP TRIGGER interrupt");
    // The second run takes up the two documents still marked notIndexed and does not repeat the
    // first: three documents with two paragraphs each give exactly six passages.
    EXPECT_EQ(PassageIndex::backfillPassages(database, -1), PassageIndexProgress(3, 0, 3));
    EXPECT_EQ(count("passages"), 6);
}

TEST_F(PassageIndexTest, UnreadableBodiesAreMarkedAndSkipped) {
    const Document doc = documentOf("Good", {para("b1", "Readable words.")});
    const std::string json = doc.encoded();
    Bytes damaged = Lzfse::encode(toBytes(json));
    // Half of the compressed bytes are cut off, so the stream breaks off before its end.
    damaged.resize(damaged.size() / 2);

    // Each case pairs a stored body with the state the backfill must leave; an absent encoding
    // means that no body row is written at all.
    const struct {
        const char* name;
        std::optional<std::int64_t> encoding;
        Bytes data;
        std::int64_t state;
    } cases[] = {
        {"json", 0, toBytes(json), PassageIndex::indexed},
        {"lzfse", 1, Lzfse::encode(toBytes(json)), PassageIndex::indexed},
        {"unknown encoding", 7, toBytes(json), PassageIndex::unreadable},
        {"negative encoding", -1, toBytes(json), PassageIndex::unreadable},
        {"bad json", 0, toBytes("{\"id\": "), PassageIndex::unreadable},
        {"json of something else", 0, toBytes("[1, 2]"), PassageIndex::unreadable},
        {"empty data", 0, {}, PassageIndex::unreadable},
        {"damaged stream", 1, damaged, PassageIndex::unreadable},
        {"json under encoding 1", 1, toBytes(json), PassageIndex::unreadable},
        {"no body row", std::nullopt, {}, PassageIndex::unreadable},
    };
    // Runs parallel to cases, so that keys[i] belongs to cases[i] in the check below.
    std::vector<std::int64_t> keys;
    for (const auto& c : cases) keys.push_back(insertDocument(c.name, c.encoding, c.data));

    // One call gets through all ten items: a body that cannot be read is marked and counted, and
    // does not stop the run as a failing statement does.
    EXPECT_EQ(PassageIndex::backfillPassages(database, 100), PassageIndexProgress(2, 8, 10));
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(stateOf(keys[i]), cases[i].state) << cases[i].name;
    // The two readable cases hold the same document with one paragraph, so each adds one passage.
    EXPECT_EQ(count("passages"), 2);

    // Unreadable is final for the backfill; a reset gives every item another try.
    EXPECT_EQ(PassageIndex::backfillPassages(database, 100), PassageIndexProgress(2, 8, 10));
    // Unreadable items become pending again as well, which is why both counts drop to 0 while the
    // total stays at 10.
    PassageIndex::resetPassages(database);
    EXPECT_EQ(PassageIndex::passageProgress(database), PassageIndexProgress(0, 0, 10));

    // A NULL body (the schema forbids it; an older file might not) reads as unreadable.
    EXPECT_FALSE(DocumentBody::document(0, std::nullopt));
    EXPECT_EQ(DocumentBody::document(0, toBytes(json)), doc);

    // An undecodable thread body is marked unreadable too.
    const UUID threadID = UUID::random();
    insertThread(threadID, keys[0], "!");
    // The reset made the documents pending again, so they are handled before the thread; the
    // budget of 100 leaves ample room for it.
    PassageIndex::backfillPassages(database, 100, [&](std::string_view body) { return readFakeThread(body, threadID); });
    EXPECT_EQ(threadState(threadID), PassageIndex::unreadable);
}

// Runs the same operations through a LibraryStore instead of an open LibraryDatabase, each call
// working on the library in the store's folder.
TEST(PassageIndexStoreTest, PublicOperationsRunOnTheStore) {
    test::TempFolder folder;
    LibraryStore store(LibraryStore::Directory{folder.path()});
    EXPECT_EQ(PassageIndex::passageProgress(store), PassageIndexProgress(0, 0, 0));  // opens an empty library
    // Inserts the bare row directly, with no body, so that the backfill has one item it cannot
    // read.
    store.withDatabase([](LibraryDatabase& database) {
        database.connection().run(
            "INSERT INTO documents (id, title, source_kind, created_at, word_count, token_count, blocks_hash) "
            "VALUES ('A', 'T', 'file', 0, 0, 0, '')");
    });
    EXPECT_EQ(PassageIndex::backfillPassages(store, 10), PassageIndexProgress(0, 1, 1));  // it has no body
    PassageIndex::resetPassages(store);
    // The item counted as unreadable before is pending again, so the reset made through the store
    // reached the stored state.
    EXPECT_EQ(PassageIndex::passageProgress(store), PassageIndexProgress(0, 0, 1));
}

}  // namespace
}  // namespace nivlet::passage_index_test
