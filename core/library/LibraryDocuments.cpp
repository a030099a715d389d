// The library's documents in the database: saving (progress only or in full), filing into a
// project, loading, listing, finding by block hash, searching and deleting.

#include <functional>
#include <string_view>
#include <utility>

#include "library/BlockHash.h"
#include "library/DocumentBody.h"
#include "library/LibraryDatabase.h"
#include "library/LibrarySearch.h"
#include "library/LibraryStore.h"
#include "library/LibraryStoreError.h"
#include "library/PassageIndex.h"
#include "platform/Text.h"
#include "platform/URL.h"

namespace nivlet {

namespace {

using Value = SQLiteDatabase::Value;

// summaryOf reads these columns by position, 0 for key through 21 for partial and 22 for the
// passage count, so a column added or moved here must be matched there. The LEFT JOIN keeps
// documents without a read_documents row, whose six dates then come out null. The trailing space
// lets callers append their own ORDER BY or WHERE.
const std::string summaryColumns =
    "SELECT key, id, title, source_kind, source_app, source_url, created_at, word_count, token_count, position, "
    "words_read,\n"
    "last_opened_at, finished_at, has_section_plan, blocks_hash,\n"
    "imported_at, saved_at, opened_at, skimmed_at, read_at, last_at, partial,\n"
    "(SELECT count(*) FROM passages WHERE passages.document_key = documents.key AND passages.thread_id IS NOT NULL) "
    "FROM documents LEFT JOIN read_documents ON read_documents.document_key = documents.key ";

// A listing row as a summary; absent when its id is not a UUID.
std::optional<LibrarySummary> summaryOf(const SQLiteDatabase::Rows& row) {
    const auto id = UUID::parse(row.text(1).value_or(""));
    if (!id) return std::nullopt;
    LibrarySummary out;
    out.id = *id;
    out.title = row.text(2).value_or("");
    // An unknown kind lists the document as a paste, and the URL check below drops a malformed
    // address, so one odd value does not hide the whole row.
    const auto kind = enumFromRaw<Source::Kind>(row.text(3).value_or(""));
    out.source.kind = kind.value_or(Source::Kind::paste);
    out.source.app = row.text(4);
    if (auto url = row.text(5); url && URL::isValid(*url)) out.source.url = std::move(url);
    if (row.optionalInteger(21).value_or(0) != 0) out.source.partial = true;
    out.createdAt = row.optionalReal(6).value_or(0);
    out.wordCount = row.integer(7);
    out.tokenCount = row.integer(8);
    out.position = row.integer(9);
    out.wordsRead = row.integer(10);
    out.lastOpenedAt = row.optionalReal(11);
    out.finishedAt = row.optionalReal(12);
    out.hasSectionPlan = row.integer(13) != 0;
    out.blocksHash = row.text(14).value_or("");
    out.read = DocumentRead{row.optionalReal(15), row.optionalReal(16), row.optionalReal(17),
                            row.optionalReal(18), row.optionalReal(19), row.optionalReal(20)};
    out.notes = row.integer(22);
    return out;
}

// The stored body's bytes in brief, with its encoding: equal digests mean the same stored body
// (the digest is not a defence against a writer that can already rewrite the database).
std::size_t bodyDigest(std::int64_t encoding, const Bytes& data) {
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    // Mixing in the encoding gives equal bytes stored under two encodings different digests.
    // std::hash promises stable results only within one run of the program, so a digest belongs in
    // the in-memory record and not in the database.
    return std::hash<std::string_view>{}(bytes) ^ (static_cast<std::size_t>(encoding) * 0x9e3779b97f4a7c15U);
}

// What a record adds to the cache's weight: its document's, when it holds one.
std::size_t heldWeight(const LibraryDatabase::Known& record) { return record.document ? record.weight : 0; }

}  // namespace

// `known` must describe the same document as `entry`, since its counts are used without a check;
// storeEntry compares the documents first. With 120 and unfinished on both sides, the stored words
// come back as they are, and the counts may still be absent. Moving to 150 builds the counts if
// needed and returns them, so the next move can reuse them.
LibraryDatabase::WordsRead LibraryDatabase::wordsRead(const LibraryEntry& entry, const Known& known) {
    const bool finished = entry.isFinished();
    if (entry.position == known.position && finished == known.finished) return {known.wordsRead, known.counts};
    BlockCounts counts = known.counts ? *known.counts : BlockCounts(entry.document);
    const std::int64_t words = counts.wordsRead(entry.position, finished);
    return {words, std::move(counts)};
}

// The pointer lasts until this document's record is forgotten, replaced or cleared. Callers finish
// reading through it before they call remember or forget for the same id.
const LibraryDatabase::Known* LibraryDatabase::known(const UUID& id) const {
    const auto found = known_.find(id);
    return found == known_.end() ? nullptr : &found->second.record;
}

// Any old record goes first, because emplace would leave an existing one in place and its weight
// would be counted twice. With a budget of 32 MiB and A (20) then B (10) held, adding C (8) gives
// 38, so A is dropped and 18 remain.
void LibraryDatabase::remember(const UUID& id, Known record) {
    forget(id);
    knownOrder_.push_front(id);
    // The weight is read before the next statement moves the record away. A record without a
    // document adds nothing, though it can still be dropped when it reaches the end of the order.
    knownWeight_ += heldWeight(record);
    known_.emplace(id, KnownSlot{std::move(record), knownOrder_.begin()});
    while (knownWeight_ > knownBudget && knownOrder_.size() > 1) forget(knownOrder_.back());
}

// Keeps the map, the order list and the weight in step; an id that is not held changes nothing.
void LibraryDatabase::forget(const UUID& id) {
    const auto found = known_.find(id);
    if (found == known_.end()) return;
    knownWeight_ -= heldWeight(found->second.record);
    // `id` may refer to the list element erased here, as it does when remember passes
    // knownOrder_.back(). It must not be used after this, so the map entry is erased by its
    // iterator.
    knownOrder_.erase(found->second.place);
    known_.erase(found);
}

void LibraryDatabase::clearKnown() {
    known_.clear();
    knownOrder_.clear();
    knownWeight_ = 0;
}

// Gives the row's key and its revision, the number that tells whether a cache record still
// describes the row. Absent when the document is not stored.
std::optional<std::pair<std::int64_t, std::int64_t>> LibraryDatabase::keyAndRevision(const UUID& id) {
    SQLiteDatabase::Rows rows(connection_, "SELECT key, revision FROM documents WHERE id = ?", {Value::text(id.string())});
    if (!rows.next()) return std::nullopt;
    return std::make_pair(rows.integer(0), rows.integer(1));
}

void LibraryDatabase::save(const LibraryEntry& entry, const std::optional<UUID>& project,
                           const std::function<void()>& alsoWrite) {
    // The copy is made only if `kept` is called, which happens after a full write; a save of
    // progress alone copies no document.
    saveKeeping(entry, project, alsoWrite, [&] { return std::make_shared<const Document>(entry.document); });
}

void LibraryDatabase::save(LibraryEntry&& entry, const std::optional<UUID>& project,
                           const std::function<void()>& alsoWrite) {
    // The move waits until the write has returned, so a save that fails inside the transaction
    // leaves the caller's document intact.
    saveKeeping(entry, project, alsoWrite,
                [&] { return std::make_shared<const Document>(std::move(entry.document)); });
}

// Runs the database work first and touches the cache afterwards. The two overloads differ only in
// `kept`, which is called when storeEntry's record comes back without a document.
void LibraryDatabase::saveKeeping(const LibraryEntry& entry, const std::optional<UUID>& project,
                                  const std::function<void()>& alsoWrite,
                                  const std::function<std::shared_ptr<const Document>()>& kept) {
    // Copied up front, because `kept` may move the document out of the entry before the id is
    // needed for the cache.
    const UUID id = entry.id();
    try {
        Known record = write([&] {
            Known stored = storeEntry(entry);
            // storeEntry returns a cache record, not a key, so the key is looked up again; inside
            // the transaction a row just inserted is already visible. `alsoWrite` follows the
            // filing and can rely on both, and an exception from it undoes them too.
            if (const auto row = keyAndRevision(id)) addDocument(row->first, project, entry.document.createdAt);
            if (alsoWrite) alsoWrite();
            return stored;
        });
        // Taken only now: the entry's document may move into the record.
        if (!record.document) record.document = kept();
        // Only a committed save may vouch for what the row holds.
        remember(id, std::move(record));
    } catch (...) {
        // Without a record the next save takes the full path, whatever state the failed one
        // reached.
        forget(id);
        throw;
    }
}

// Picks the cheaper of two writes. The progress path needs a stored row, a record at the row's
// revision and an equal document; failing any of these, the body, search row and columns are all
// written again.
LibraryDatabase::Known LibraryDatabase::storeEntry(const LibraryEntry& entry) {
    const auto row = keyAndRevision(entry.id());
    const Known* cached = nullptr;
    if (row) {
        const Known* record = known(entry.id());
        // A different revision means the row was written without this record being updated, so the
        // record cannot show what is stored.
        if (record && record->revision == row->second) cached = record;
    }
    const bool finished = entry.isFinished();

    if (cached && cached->document && *cached->document == entry.document) {
        WordsRead read = wordsRead(entry, *cached);
        // The title, body, search text and passages are left alone, as the comparison has shown
        // the document unchanged. The revision rises here and in the record together: a row at 7
        // becomes 8 and the record says 8, so the next save can take this path again.
        connection_.run(
            "UPDATE documents SET position = ?, words_read = ?, last_opened_at = ?, finished_at = ?, revision = revision + 1\n"
            "WHERE key = ?",
            {Value::integer(entry.position), Value::integer(read.wordsRead), Value::optionalReal(entry.lastOpenedAt),
             Value::optionalReal(entry.finishedAt), Value::integer(row->first)});
        return Known{row->second + 1, cached->document, entry.position, finished, read.wordsRead,
                     std::move(read.counts), cached->weight, cached->bodyDigest};
    }

    DocumentBody body(entry.document);
    // The body already holds the counts from encoding the document, so the words read need no
    // second pass over the text.
    const std::int64_t words = body.counts.wordsRead(entry.position, finished);
    writeDocument(entry, body, words, row ? std::optional(row->first) : std::nullopt);
    // An existing row at revision 7 is recorded as 8, a new one as 1. The INSERT names no
    // revision, so the 1 has to agree with the column's default; a mismatch would make the next
    // save a full one. The digest covers the same encoding and bytes that were written, which lets
    // loadEntry recognise them.
    return Known{(row ? row->second : 0) + 1, nullptr, entry.position,
                 finished, words, std::move(body.counts), body.jsonSize,
                 bodyDigest(static_cast<std::int64_t>(body.encoding), body.data)};
}

std::int64_t LibraryDatabase::writeDocument(const LibraryEntry& entry, const DocumentBody& body,
                                            std::int64_t wordsRead, std::optional<std::int64_t> key) {
    const Document& document = entry.document;
    // Both statements below bind these fourteen values in this order, then a fifteenth: the id for
    // an insert, the key for an update. A new column has to go into the list and both statements
    // at the same place.
    std::vector<Value> values{
        Value::text(document.title),
        Value::text(std::string(rawValue(document.source.kind))),
        Value::optionalText(document.source.app),
        Value::optionalText(document.source.url),
        Value::real(document.createdAt),
        Value::integer(body.counts.wordCount),
        Value::integer(body.counts.tokenCount),
        Value::integer(entry.position),
        Value::integer(wordsRead),
        Value::optionalReal(entry.lastOpenedAt),
        Value::optionalReal(entry.finishedAt),
        Value::integer(document.sectionPlan ? 1 : 0),
        Value::text(body.blocksHash),
        Value::integer(document.source.isPartial() ? 1 : 0),
    };

    // What the row held before this write. It is read ahead of the UPDATE, which overwrites the
    // hash and title that later decide whether section reads and passages still apply.
    struct Previous {
        std::optional<std::string> blocksHash;
        std::optional<std::string> title;
        bool indexed = false;
    };
    std::optional<Previous> previous;
    if (!key) {
        values.push_back(Value::text(document.id.string()));
        connection_.run(
            "INSERT INTO documents (title, source_kind, source_app, source_url, created_at, word_count, token_count, "
            "position, words_read, last_opened_at, finished_at, has_section_plan, blocks_hash, partial, id) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            values);
        // Taken before the next insert, which would replace the connection's last row id.
        key = connection_.lastInsertRowID();
        // Research documents get no reading row here; the listing's LEFT JOIN still shows them,
        // with empty dates.
        if (document.source.kind != Source::Kind::research) {
            connection_.run("INSERT INTO read_documents (document_key, imported_at) VALUES (?, ?)",
                            {Value::integer(*key), Value::real(document.createdAt)});
        }
    } else {
        {
            SQLiteDatabase::Rows rows(connection_, "SELECT blocks_hash, title, passages_state FROM documents WHERE key = ?",
                                      {Value::integer(*key)});
            // A key that matches no row leaves an empty Previous, which counts as changed text and
            // an outdated index.
            if (rows.next())
                previous = Previous{rows.text(0), rows.text(1), rows.integer(2) == PassageIndex::indexed};
            else
                previous = Previous{};
        }
        values.push_back(Value::integer(*key));
        connection_.run(
            "UPDATE documents SET title = ?, source_kind = ?, source_app = ?, source_url = ?, created_at = ?, "
            "word_count = ?, token_count = ?, position = ?, words_read = ?, last_opened_at = ?, finished_at = ?, "
            "has_section_plan = ?, blocks_hash = ?, partial = ?, revision = revision + 1 WHERE key = ?",
            values);
    }

    // One body row per document: the first save inserts it and later ones replace its encoding and
    // data together, so the bytes are not left beside the wrong encoding.
    connection_.run(
        "INSERT INTO document_bodies (document_key, encoding, data) VALUES (?, ?, ?)\n"
        "ON CONFLICT (document_key) DO UPDATE SET encoding = excluded.encoding, data = excluded.data",
        {Value::integer(*key), Value::integer(static_cast<std::int64_t>(body.encoding)), Value::blob(body.data)});

    // The search row is replaced whole, under the document's key as its rowid, which is what
    // search joins on. For a new document the delete finds nothing.
    connection_.run("DELETE FROM documents_fts WHERE rowid = ?", {Value::integer(*key)});
    // The body is the document's whole text: made once and moved into the statement's values, as
    // a list of values to copy from would hold it twice more.
    std::string searchBody = searchText(document);
    // Title and body are both indexed in composed form, so an "é" typed as one character or as "e"
    // plus an accent is stored alike.
    Text::makeNfc(searchBody);
    std::vector<Value> searchRow;
    searchRow.reserve(3);
    searchRow.push_back(Value::integer(*key));
    searchRow.push_back(Value::text(Text::nfc(document.title)));
    searchRow.push_back(Value::text(std::move(searchBody)));
    connection_.run("INSERT INTO documents_fts (rowid, title, body) VALUES (?, ?, ?)", searchRow);

    // The token ranges of read sections hold only for the text they were read in.
    const bool sameBlocks = previous && previous->blocksHash && *previous->blocksHash == body.blocksHash;
    // A changed title alone keeps the section reads, since the block hash stays the same. A
    // missing stored hash counts as changed text.
    if (previous && !sameBlocks) {
        connection_.run("DELETE FROM read_sections WHERE document_key = ?", {Value::integer(*key)});
    }

    // Rebuilding the passages is skipped only when they were indexed before and both blocks and
    // title still match. Titles are compared by canonical equivalence, so a mere switch between
    // composed and decomposed accents does not trigger a rebuild.
    const bool indexIsCurrent = previous && previous->indexed && sameBlocks && previous->title &&
                                Text::canonicallyEqual(*previous->title, document.title);
    if (!indexIsCurrent) PassageIndex::indexPassages(*this, document, *key);
    return *key;
}

void LibraryDatabase::addDocument(std::int64_t key, const std::optional<UUID>& project, Date at) {
    // A re-save never moves a document that is already filed.
    if (connection_.integerValue("SELECT 1 FROM project_documents WHERE document_key = ?", {Value::integer(key)}))
        return;
    std::optional<std::int64_t> projectKey;
    if (project)
        projectKey = connection_.integerValue("SELECT key FROM projects WHERE id = ?", {Value::text(project->string())});
    // Reached with no project given, and also when the given id matches no project, so the
    // document is filed rather than the save failing.
    if (!projectKey) projectKey = fallbackProject(std::nullopt);
    connection_.run("INSERT INTO project_documents (id, document_key, project_key, added_at) VALUES (?, ?, ?, ?)",
                    {Value::text(UUID::random().string()), Value::integer(key), Value::integer(*projectKey),
                     Value::real(at)});
}

std::int64_t LibraryDatabase::fallbackProject(std::optional<std::int64_t> excluding) {
    return fallbackProject(connection_, excluding, now_());
}

std::int64_t LibraryDatabase::fallbackProject(SQLiteDatabase& connection, std::optional<std::int64_t> excluding,
                                              Date now) {
    // IS NOT treats null as an ordinary value: with nothing to exclude, every project with a key
    // qualifies. With <> a null would match no row, and each call would create another project.
    if (auto key = connection.integerValue("SELECT key FROM projects WHERE key IS NOT ? ORDER BY created_at, id LIMIT 1",
                                           {excluding ? Value::integer(*excluding) : Value::null()}))
        return *key;
    connection.run("INSERT INTO projects (id, name, dot, created_at) VALUES (?, ?, 0, ?)",
                   {Value::text(UUID::random().string()), Value::text("Reading"), Value::real(now)});
    return connection.lastInsertRowID();
}

std::vector<LibrarySummary> LibraryDatabase::summaries() {
    return read([&] {
        std::vector<LibrarySummary> out;
        // A document never opened sorts by its creation date: created at 100 and unopened, it
        // comes before one last opened at 90. The id settles ties, so the order is stable between
        // calls.
        SQLiteDatabase::Rows rows(connection_, summaryColumns + "ORDER BY coalesce(last_opened_at, created_at) DESC, id");
        while (rows.next()) {
            if (auto summary = summaryOf(rows)) out.push_back(std::move(*summary));
        }
        return out;
    });
}

// The key lookup and the listing query share one read transaction, so both see the same state of
// the library.
std::optional<LibrarySummary> LibraryDatabase::summary(const UUID& id) {
    return read([&]() -> std::optional<LibrarySummary> {
        const auto row = keyAndRevision(id);
        if (!row) return std::nullopt;
        SQLiteDatabase::Rows rows(connection_, summaryColumns + "WHERE key = ?", {Value::integer(row->first)});
        if (!rows.next()) return std::nullopt;
        return summaryOf(rows);
    });
}

// Reads the row and body in one transaction, then reuses the cached document or decodes the body,
// and refreshes the cache. Position and dates come from the row in both cases. An unknown id gives
// no entry, while a known row with an unusable body throws.
std::optional<LibraryEntry> LibraryDatabase::loadEntry(const UUID& id) {
    return read([&]() -> std::optional<LibraryEntry> {
        struct Row {
            std::int64_t key, revision, position, wordsRead;
            std::optional<Date> lastOpenedAt, finishedAt;
        };
        std::optional<Row> row;
        {
            SQLiteDatabase::Rows rows(
                connection_,
                "SELECT key, revision, position, last_opened_at, finished_at, words_read FROM documents WHERE id = ?",
                {Value::text(id.string())});
            if (rows.next()) {
                row = Row{rows.integer(0), rows.integer(1), rows.integer(2), rows.integer(5),
                          rows.optionalReal(3), rows.optionalReal(4)};
            }
        }
        if (!row) return std::nullopt;

        std::optional<std::pair<std::int64_t, Bytes>> body;
        {
            SQLiteDatabase::Rows rows(connection_, "SELECT encoding, data FROM document_bodies WHERE document_key = ?",
                                      {Value::integer(row->key)});
            // A missing row or null encoding leaves `body` absent, which ends as an unreadable
            // document below. Null data becomes empty bytes and is left to the decoder to judge.
            if (rows.next() && !rows.isNull(0)) body.emplace(rows.integer(0), rows.blob(1).value_or(Bytes{}));
        }
        const std::size_t digest = body ? bodyDigest(body->first, body->second) : 0;
        const Known* previous = known(id);
        std::shared_ptr<const Document> loaded;  // the document the cache keeps
        std::optional<Document> handed;          // one too heavy to keep, handed over whole
        std::size_t jsonSize = 0;
        // The digest decides here, not the revision: a write that only moved the reading position
        // raises the revision but leaves the body bytes alone, so the document can still be
        // reused.
        if (body && previous && previous->document && previous->bodyDigest == digest) {
            loaded = previous->document;
            jsonSize = previous->weight;
        } else {
            if (body) handed = DocumentBody::document(body->first, std::move(body->second), &jsonSize);
            // A body that decodes to another document's id is refused too, or this row's place
            // would be paired with the wrong text. `previous` may dangle after the forget, and the
            // throw ensures it is not used again.
            if (!handed || handed->id != id) {
                forget(id);
                throw LibraryStoreError::unreadableDocument(id);
            }
            // With the 32 MiB default, a 40 MiB document stays in `handed` and its record holds no
            // document. That record adds no weight, and the document's next save is a full write.
            if (jsonSize <= knownBudget) {
                loaded = std::make_shared<const Document>(std::move(*handed));
                handed.reset();
            }
        }

        std::optional<BlockCounts> counts;
        // Counts depend on the document alone, so they carry over when it is the same object or,
        // after a fresh decode, an equal one. They are copied before remember, which destroys the
        // record `previous` points to.
        if (loaded && previous && previous->counts && previous->document &&
            (previous->document == loaded || *previous->document == *loaded))
            counts = previous->counts;
        remember(id, Known{row->revision, loaded, row->position, row->finishedAt.has_value(), row->wordsRead,
                           std::move(counts), jsonSize, digest});
        // The cached document is shared and const, so the caller gets a copy to change freely; one
        // too heavy to cache is moved out instead.
        return LibraryEntry(loaded ? Document(*loaded) : std::move(*handed), row->position, row->lastOpenedAt,
                            row->finishedAt);
    });
}

std::optional<UUID> LibraryDatabase::documentID(const std::string& blocksHash) {
    return read([&]() -> std::optional<UUID> {
        SQLiteDatabase::Rows rows(connection_,
                                  "SELECT id FROM documents WHERE blocks_hash = ? "
                                  "ORDER BY coalesce(last_opened_at, created_at) DESC, id LIMIT 1",
                                  {Value::text(blocksHash)});
        if (!rows.next()) return std::nullopt;
        return UUID::parse(rows.text(0).value_or(""));
    });
}

// The nested reads join this transaction, so the document found by its hash cannot disappear
// between the lookup and the load.
std::optional<LibraryEntry> LibraryDatabase::entry(const std::string& blocksHash) {
    return read([&]() -> std::optional<LibraryEntry> {
        const auto id = documentID(blocksHash);
        if (!id) return std::nullopt;
        return loadEntry(*id);
    });
}

void LibraryDatabase::deleteDocument(const UUID& id) {
    // Forgotten before the write, so no record outlives the row; if the delete fails, the cost is
    // one full write later. An unknown id is no error.
    forget(id);
    write([&] { connection_.run("DELETE FROM documents WHERE id = ?", {Value::text(id.string())}); });
}

std::vector<UUID> LibraryDatabase::search(std::string_view text) {
    std::vector<UUID> out;
    const auto expression = LibrarySearch::matchText(text);
    // Text that yields no search expression gives an empty result without running a query.
    // Otherwise bm25 returns lower numbers for better matches, so ascending order puts the best
    // first, with a title match weighted ten times a body match.
    if (!expression) return out;
    SQLiteDatabase::Rows rows(connection_,
                              "SELECT documents.id FROM documents_fts JOIN documents ON documents.key = documents_fts.rowid\n"
                              "WHERE documents_fts MATCH ? ORDER BY bm25(documents_fts, 10.0, 1.0), documents.id",
                              {Value::text(*expression)});
    while (rows.next()) {
        if (auto id = UUID::parse(rows.text(0).value_or(""))) out.push_back(*id);
    }
    return out;
}

// The store's document operations, each one body on the queue.

void LibraryStore::save(const LibraryEntry& entry, const std::optional<UUID>& project) {
    withDatabase([&](LibraryDatabase& database) { database.save(entry, project); });
}

void LibraryStore::save(LibraryEntry&& entry, const std::optional<UUID>& project) {
    withDatabase([&](LibraryDatabase& database) { database.save(std::move(entry), project); });
}

std::vector<LibrarySummary> LibraryStore::summaries() {
    return withDatabase([](LibraryDatabase& database) { return database.summaries(); });
}

std::optional<LibrarySummary> LibraryStore::summary(const UUID& id) {
    return withDatabase([&](LibraryDatabase& database) { return database.summary(id); });
}

std::optional<LibraryEntry> LibraryStore::loadEntry(const UUID& id) {
    return withDatabase([&](LibraryDatabase& database) { return database.loadEntry(id); });
}

std::optional<LibraryEntry> LibraryStore::entry(const std::string& blocksHash) {
    return withDatabase([&](LibraryDatabase& database) { return database.entry(blocksHash); });
}

void LibraryStore::deleteDocument(const UUID& id) {
    withDatabase([&](LibraryDatabase& database) { database.deleteDocument(id); });
    // Runs after the database call has returned, so a delete that throws leaves the assets in
    // place.
    assets().remove(id);
}

std::vector<UUID> LibraryStore::search(std::string_view text) {
    return withDatabase([&](LibraryDatabase& database) { return database.search(text); });
}

}  // namespace nivlet
