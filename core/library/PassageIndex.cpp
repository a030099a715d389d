/*
 * Keeps the searchable passages of documents and margin threads in step with their stored rows. A
 * passage is a row in passages plus a row in passages_fts under the same row id, and the
 * passages_state of its document or thread records the outcome: 0 is waiting, 1 is indexed, 2
 * could not be read. Backfill takes waiting items in batches, reads their stored bodies and moves
 * them to 1 or 2, and a reset puts everything back to 0. The overloads taking a store run the
 * database versions through withDatabase.
 */
#include "library/PassageIndex.h"

#include "library/DocumentBody.h"
#include "library/LibraryDatabase.h"
#include "library/LibraryStore.h"
#include "library/MarginThreadRows.h"
#include "platform/Error.h"
#include "platform/Text.h"

namespace nivlet {

namespace {

// The context column: the title, then " · " and the heading when there is one. Both are
// already in NFC.
std::string contextOf(const std::string& title, const std::optional<std::string>& heading) {
    if (!heading) return title;
    return title + " \u00B7 " + *heading;
}

// The thread's passage under the id its row is stored with, which may be spelt in another
// letter case than the id its body holds: the row's id is the one the statements must match.
void indexThreadPassage(LibraryDatabase& database, const std::string& rowID, const ThreadPassage& thread,
                        std::int64_t documentKey) {
    using Value = SQLiteDatabase::Value;
    SQLiteDatabase& db = database.connection();
    // Removing the old row first makes indexing the same thread again a replacement, not a
    // duplicate.
    db.run("DELETE FROM passages WHERE thread_id = ?", {Value::text(rowID)});
    // A thread with an empty note gets no passage but is still marked indexed below, so backfill
    // does not pick it up again.
    if (!thread.noteText.empty()) {
        // Block -1 sets a thread's passage apart from a place in the document, and the heading
        // column holds the quoted text, if there is one.
        db.run("INSERT INTO passages (document_key, block, heading, thread_id) VALUES (?, -1, ?, ?)",
               {Value::integer(documentKey), thread.quote ? Value::text(Text::nfc(*thread.quote)) : Value::null(),
                Value::text(rowID)});
        // Must be read before the next insert, which would change it; it ties the full-text row to
        // its passage.
        const std::int64_t row = db.lastInsertRowID();
        db.run("INSERT INTO passages_fts (rowid, context, text) VALUES (?, ?, ?)",
               {Value::integer(row), Value::text(Text::nfc(thread.context)), Value::text(Text::nfc(thread.noteText))});
    }
    db.run("UPDATE margin_threads SET passages_state = 1 WHERE id = ?", {Value::text(rowID)});
}

}  // namespace

namespace PassageIndex {

void indexPassages(LibraryDatabase& database, const Document& document, std::int64_t key) {
    using Value = SQLiteDatabase::Value;
    SQLiteDatabase& db = database.connection();
    // Thread passages share the document's key, so the thread_id test keeps them when only the
    // document is indexed again.
    db.run("DELETE FROM passages WHERE document_key = ? AND thread_id IS NULL", {Value::integer(key)});
    const std::string title = Text::nfc(document.title);
    forEachPassagePiece(document, [&](PassagePiece&& piece) {
        std::optional<std::string> heading;
        if (piece.heading) heading = Text::nfc(*piece.heading);
        db.run("INSERT INTO passages (document_key, block, heading) VALUES (?, ?, ?)",
               {Value::integer(key), Value::integer(piece.block), heading ? Value::text(*heading) : Value::null()});
        const std::int64_t id = db.lastInsertRowID();
        db.run("INSERT INTO passages_fts (rowid, context, text) VALUES (?, ?, ?)",
               {Value::integer(id), Value::text(contextOf(title, heading)), Value::text(Text::nfc(piece.text))});
    });
    // Set even when the document yields no pieces, so an empty document also leaves the waiting
    // state.
    db.run("UPDATE documents SET passages_state = 1 WHERE key = ?", {Value::integer(key)});
}

// Uses the id the thread itself holds; indexStoredThread passes the stored row's id instead.
void indexPassages(LibraryDatabase& database, const ThreadPassage& thread, std::int64_t documentKey) {
    indexThreadPassage(database, thread.id.string(), thread, documentKey);
}

void indexStoredDocument(LibraryDatabase& database, std::int64_t key) {
    using Value = SQLiteDatabase::Value;
    SQLiteDatabase& db = database.connection();
    // The inner block ends the query before anything is written. A missing body row or a null
    // encoding leaves the document empty, which is recorded as state 2.
    std::optional<Document> document;
    {
        SQLiteDatabase::Rows rows(db, "SELECT encoding, data FROM document_bodies WHERE document_key = ?",
                                  {Value::integer(key)});
        if (rows.next()) {
            if (!rows.isNull(0)) document = DocumentBody::document(rows.integer(0), rows.blob(1));
        }
    }
    if (!document) {
        db.run("UPDATE documents SET passages_state = 2 WHERE key = ?", {Value::integer(key)});
        return;
    }
    indexPassages(database, *document, key);
}

void indexStoredThread(LibraryDatabase& database, const std::string& id, std::int64_t documentKey,
                       std::string_view body, const ThreadReader& readThread) {
    // No result, an Error and a JSON exception all count as unreadable and give state 2, so one
    // bad body does not hold up the rest. Other exceptions pass to the caller.
    std::optional<ThreadPassage> thread;
    try {
        thread = readThread(body);
    } catch (const Error&) {
        thread.reset();
    } catch (const nlohmann::json::exception&) {
        thread.reset();
    }
    if (!thread) {
        database.connection().run("UPDATE margin_threads SET passages_state = 2 WHERE id = ?",
                                  {SQLiteDatabase::Value::text(id)});
        return;
    }
    indexThreadPassage(database, id, *thread, documentKey);
}

PassageIndexProgress backfillPassages(LibraryDatabase& database, std::int64_t limit, const ThreadReader& readThread) {
    using Value = SQLiteDatabase::Value;
    SQLiteDatabase& db = database.connection();

    // The keys are gathered before any writing, because indexing changes the very state this query
    // selects on.
    std::vector<std::int64_t> keys;
    {
        SQLiteDatabase::Rows rows(db, "SELECT key FROM documents WHERE passages_state = 0 ORDER BY key LIMIT ?",
                                  {Value::integer(limit)});
        while (rows.next()) keys.push_back(rows.integer(0));
    }
    // Each item has its own write, so an exception at a later item comes after the earlier ones
    // have been handled.
    for (std::int64_t key : keys) database.write([&] { indexStoredDocument(database, key); });

    // Without a reader the threads stay at state 0 and still count as unsettled in the progress.
    if (readThread) {
        struct Row {
            std::string id;
            std::int64_t documentKey;
            std::string body;
        };
        std::vector<Row> threads;
        {
            // Documents use up the limit first and threads get the rest: with a limit of 50 and 30
            // waiting documents, at most 20 threads are taken.
            SQLiteDatabase::Rows rows(
                db, "SELECT id, document_key, body FROM margin_threads WHERE passages_state = 0 ORDER BY id LIMIT ?",
                {Value::integer(limit - static_cast<std::int64_t>(keys.size()))});
            while (rows.next())
                threads.push_back({rows.text(0).value_or(""), rows.integer(1), rows.text(2).value_or("")});
        }
        for (const Row& row : threads)
            database.write([&] { indexStoredThread(database, row.id, row.documentKey, row.body, readThread); });
    }
    return passageProgress(database);
}

PassageIndexProgress passageProgress(LibraryDatabase& database) {
    // UNION ALL is needed because plain UNION would fold equal states into one row and spoil the
    // counts. The comparisons give 0 or 1, so their sums count matches, and coalesce turns the
    // null sum of an empty library into 0.
    SQLiteDatabase::Rows rows(database.connection(),
                              "SELECT count(*), coalesce(sum(passages_state = 1), 0), coalesce(sum(passages_state = 2), 0)\n"
                              "FROM (SELECT passages_state FROM documents UNION ALL SELECT passages_state FROM margin_threads)");
    if (!rows.next()) return {};
    // The total is the first column of the query but the last argument here.
    return PassageIndexProgress(rows.integer(1), rows.integer(2), rows.integer(0));
}

void resetPassages(LibraryDatabase& database) {
    // The states must go back to 0 along with the deletion, since backfill skips items in state 1
    // or 2. Items that failed earlier are tried again too.
    database.write([&] {
        database.connection().execute("DELETE FROM passages; UPDATE documents SET passages_state = 0; UPDATE margin_threads SET passages_state = 0;");
    });
}

PassageIndexProgress backfillPassages(LibraryStore& store, std::int64_t limit, const ThreadReader& readThread) {
    return store.withDatabase([&](LibraryDatabase& database) { return backfillPassages(database, limit, readThread); });
}

PassageIndexProgress passageProgress(LibraryStore& store) {
    return store.withDatabase([](LibraryDatabase& database) { return passageProgress(database); });
}

PassageIndexProgress backfillAll(LibraryStore& store, std::int64_t budget,
                                 const std::function<bool(const PassageIndexProgress&)>& progress) {
    // With 120 waiting items and a budget of 50, the turns settle 50, 50 and 20. Each turn is a
    // separate withDatabase call, and the callback runs between them, outside the database. If
    // nothing is waiting at the start, the callback is not called.
    PassageIndexProgress done = passageProgress(store);
    while (!done.isDone()) {
        const PassageIndexProgress before = done;
        done = backfillPassages(store, budget, MarginThreadRows::readPassage);
        // Returning false stops after the current turn; what it indexed stays, and a later call
        // carries on from there.
        if (progress && !progress(done)) break;
        // Each turn settles every item it takes, so a turn that settles none has nothing left
        // (another program may have added an item as this one counted).
        if (done.indexed + done.failed == before.indexed + before.failed) break;
    }
    return done;
}

void resetPassages(LibraryStore& store) {
    store.withDatabase([](LibraryDatabase& database) { resetPassages(database); });
}

}  // namespace PassageIndex
}  // namespace nivlet
