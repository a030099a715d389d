/*
 * Works out what a set of scopes reaches in one library database and removes it. `gather` does the
 * searching and fills a `Work` with row ids and edited thread bodies; `applyWork` then turns that
 * into deletes and updates. `plan` and `counts` stop after the reading while `erase` does both in
 * one transaction, so a preview and an erase follow the same rules. `compact` is a separate step
 * for after the commit, clearing what deleted rows leave in the indexes, free pages and log.
 * Databases differ in the tables and columns they have, so many of these are looked up through
 * `Shape` before a statement names them.
 */
#include "library/Forgetting.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <stdexcept>
#include <thread>

#include "library/MarginThread.h"
#include "library/LibraryStoreError.h"
#include "library/ResearchPages.h"
#include "library/SQLiteDatabase.h"
#include "platform/Json.h"
#include "system/CanonicalPath.h"

namespace nivlet::MemoryForget {

namespace {

using Value = SQLiteDatabase::Value;

// Every table a forget names. Statements are spliced only from these literals, never from a
// name read out of a database, which may come from elsewhere.
constexpr std::array<std::string_view, 15> forgettableTables = {
    "highlights",    "kept_ideas",      "margin_threads", "import_items",  "documents",
    "project_sources", "projects",      "folder_consents", "repo_consents", "holdout_ideas",
    "documents_fts", "passages_fts",    "passages",       "forget_pending", "document_bodies"};

// The highlight tables, in the order they are worked: today's and the one older libraries had.
constexpr std::array<std::string_view, 2> ideaTableNames = {"highlights", "kept_ideas"};

// A table name cannot be bound as an SQL argument, so a name that is joined into a statement
// passes through here first. One outside the list throws before the statement is built.
std::string tableNamed(std::string_view table) {
    if (!isForgettable(table)) throw std::logic_error("not a table a forget may name");
    return std::string(table);
}

// The tables of one database and, on demand, their columns.
class Shape {
public:
    // The table list is read once, here. SQLite lists virtual tables with type 'table' too, so
    // `has` also answers for the full-text tables.
    explicit Shape(SQLiteDatabase& db) : db_(db) {
        SQLiteDatabase::Rows rows(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
        while (rows.next())
            if (auto name = rows.text(0)) tables_.insert(*name);
    }
    bool has(std::string_view table) const { return tables_.count(std::string(table)) > 0; }
    bool hasColumn(std::string_view table, std::string_view column) {
        if (!has(table)) return false;
        // `fresh` is true only the first time a table is asked about, so its columns are read once
        // and then served from the map. A column added later would not be noticed, which is why a
        // Shape should not outlive a change of schema.
        auto [slot, fresh] = columns_.try_emplace(std::string(table));
        if (fresh) {
            SQLiteDatabase::Rows rows(db_, "SELECT name FROM pragma_table_info(?)", {Value::text(std::string(table))});
            while (rows.next())
                if (auto name = rows.text(0)) slot->second.insert(*name);
        }
        return slot->second.count(std::string(column)) > 0;
    }
    std::vector<std::string_view> ideaTables() const {
        std::vector<std::string_view> found;
        for (auto table : ideaTableNames)
            if (has(table)) found.push_back(table);
        return found;
    }

private:
    SQLiteDatabase& db_;
    std::set<std::string> tables_;
    std::map<std::string, std::set<std::string>> columns_;
};

// Paths compared as the system would open them: a trailing slash, "." parts or a link to the
// same folder name one place.
class Locations {
public:
    void add(const std::string& path) {
        if (!path.empty()) canonical_.insert(canonical(path));
    }
    bool empty() const { return canonical_.empty(); }
    // An empty path is never held, so a row without a location cannot match by accident. Not
    // const, because looking up a path may add it to the cache.
    bool holds(const std::string& path) {
        return !path.empty() && canonical_.count(canonical(path)) > 0;
    }
    const std::set<std::string>& raw() const { return raw_; }
    // Keeps the path as written as well as its canonical form. The written form is needed to
    // search text that cannot be decoded, where there is no path field to make canonical.
    void addRaw(const std::string& path) {
        if (!path.empty()) raw_.insert(path);
        add(path);
    }

private:
    const std::string& canonical(const std::string& path) {
        auto [slot, fresh] = seen_.try_emplace(path);
        if (fresh) slot->second = canonicalPath(path);
        return slot->second;
    }
    std::set<std::string> canonical_;
    std::set<std::string> raw_;
    // Canonical form by spelling, so a path repeated over many rows is resolved once.
    std::map<std::string, std::string> seen_;
};

std::vector<std::string> texts(SQLiteDatabase& db, const std::string& sql, const std::vector<Value>& arguments) {
    std::vector<std::string> out;
    SQLiteDatabase::Rows rows(db, sql, arguments);
    while (rows.next())
        if (auto text = rows.text(0)) out.push_back(std::move(*text));
    return out;
}

// Gives nothing for a body that does not decode, so one damaged thread does not end the whole
// gather. The caller then judges the body by its raw text.
std::optional<MarginThread> decodedThread(const std::string& body) {
    try {
        return MarginThread::decoded(body);
    } catch (const Error&) {
    } catch (const nlohmann::json::exception&) {
    }
    return std::nullopt;
}

// Only ASCII letters are raised, and ids are sought as `string()` writes them, so this relies on
// that form being upper case. It searches plain text and finds an id anywhere in the body, not
// just in a citation.
bool mentionsAny(const std::string& text, const std::set<UUID>& ids) {
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return std::any_of(ids.begin(), ids.end(), [&](const UUID& id) { return upper.find(id.string()) != std::string::npos; });
}

// Everything the scopes reach in one database, by the rows as they are stored.
struct Work {
    Plan plan;
    // The table names are views of the string literals above, so a Work stays valid after the
    // Shape that helped fill it is gone. Being a set, it holds a highlight once however many ways
    // it was reached.
    std::set<std::pair<std::string_view, std::string>> highlights;  // (table, id)
    std::set<std::string> threadsRemoved;
    // A thread that stays but has lost citations; `documentKey` is passed on to the re-indexing
    // hook.
    struct Rewrite {
        std::string id;
        std::int64_t documentKey = 0;
        MarginThread thread;
    };
    std::vector<Rewrite> rewrites;
    std::set<std::string> sourceRows;
    std::set<std::pair<std::string_view, std::string>> consents;  // (table, path)
    // What the schema offers, noted while gathering so that `applyWork` needs no Shape of its own.
    bool threadPassages = false;
    bool threadStates = false;
    bool importItems = false;
    // The highlight table that holdout rows are checked against; when absent, holdout rows are
    // left alone.
    std::optional<std::string_view> holdoutAgainst;
};

// Sorts threads into those removed and those rewritten. Rows tied to a forgotten highlight or
// document are removed outright; then other threads are found by what their bodies mention and
// judged one by one. It reads `work.plan.documents`, so that set must be complete before the call.
void gatherThreads(SQLiteDatabase& db, Shape& shape, const std::set<UUID>& ideas, Locations& locations, Work& work) {
    if (!shape.has("margin_threads")) return;
    const std::set<UUID>& documents = work.plan.documents;
    if (shape.hasColumn("margin_threads", "idea_id")) {
        for (const UUID& idea : ideas)
            for (auto& id : texts(db, "SELECT id FROM margin_threads WHERE idea_id = ?", {Value::text(idea.string())}))
                work.threadsRemoved.insert(std::move(id));
    }
    for (const UUID& document : documents) {
        for (auto& id : texts(db,
                              "SELECT margin_threads.id FROM margin_threads JOIN documents "
                              "ON documents.key = margin_threads.document_key WHERE documents.id = ?",
                              {Value::text(document.string())}))
            work.threadsRemoved.insert(std::move(id));
    }

    struct Candidate {
        std::int64_t key;
        std::string body;
        bool citesFolder;
    };
    std::map<std::string, Candidate> candidates;
    auto collect = [&](const std::string& sql, const std::vector<Value>& arguments, bool citesFolder) {
        SQLiteDatabase::Rows rows(db, sql, arguments);
        while (rows.next()) {
            auto id = rows.text(0);
            // Threads already marked for removal are skipped, so none is both deleted and
            // rewritten.
            if (!id || work.threadsRemoved.count(*id)) continue;
            // Several searches may find the same thread. It is stored once, and the flag is then
            // joined with "or": a thread found first by a document id and later by the folder
            // search ends with `citesFolder` true.
            auto [slot, fresh] = candidates.try_emplace(*id, Candidate{rows.integer(1), rows.text(2).value_or(""), false});
            slot->second.citesFolder = slot->second.citesFolder || citesFolder;
        }
    };
    // Bodies are matched in upper case, so an id written in either case is found.
    for (const UUID& document : documents)
        collect("SELECT id, document_key, body FROM margin_threads WHERE instr(upper(body), ?) > 0",
                {Value::text(document.string())}, false);
    // SQL cannot compare canonical paths, so every body containing a "folder" key is collected and
    // its citations are checked after decoding.
    if (!locations.empty())
        collect("SELECT id, document_key, body FROM margin_threads WHERE instr(body, '\"folder\"') > 0", {}, true);

    for (auto& [id, candidate] : candidates) {
        auto thread = decodedThread(candidate.body);
        if (!thread) {
            // A body that does not read cannot be edited: it goes when it names what is forgotten.
            const bool namesFolder = std::any_of(locations.raw().begin(), locations.raw().end(), [&](const std::string& l) {
                return candidate.body.find(l) != std::string::npos;
            });
            // Without `citesFolder` the body was found by a forgotten document's id, so it goes at
            // once. A body from the folder search goes only if its text holds a forgotten path as
            // written or a forgotten id; otherwise it stays untouched.
            if (!candidate.citesFolder || namesFolder || mentionsAny(candidate.body, documents))
                work.threadsRemoved.insert(id);
            continue;
        }
        bool citesForgottenFile = false;
        for (const auto& message : thread->messages)
            for (const auto& sentence : message.sentences)
                for (const auto& citation : sentence.citations)
                    if (citation.file && locations.holds(citation.file->folder)) citesForgottenFile = true;
        // Notes that cite a forgotten folder's files go with it.
        if (citesForgottenFile) {
            work.threadsRemoved.insert(id);
            continue;
        }
        // The body names its own document, which is checked as well as the row's `document_key`
        // joined above.
        if (documents.count(thread->documentID)) {
            work.threadsRemoved.insert(id);
            continue;
        }
        // A conversation on another document only loses what it cited of the forgotten ones.
        for (auto& message : thread->messages)
            for (auto& sentence : message.sentences)
                std::erase_if(sentence.citations,
                              [&](const MarginThread::Citation& c) { return documents.count(c.document) > 0; });
        // The edited thread is encoded and searched again. An id that survives sits somewhere
        // other than the citations just dropped, and since no edit here reaches it, the whole
        // thread goes.
        if (mentionsAny(thread->encoded(), documents)) {
            work.threadsRemoved.insert(id);
            continue;
        }
        // A thread found only by the folder search, citing no forgotten file and naming no
        // forgotten document, has lost nothing. Skipping it avoids a needless write and re-index.
        if (!candidate.citesFolder || mentionsAny(candidate.body, documents))
            work.rewrites.push_back({id, candidate.key, std::move(*thread)});
    }
    work.threadPassages = shape.hasColumn("passages", "thread_id");
    work.threadStates = shape.hasColumn("margin_threads", "passages_state");
}

// The order matters: scopes become ideas, documents and locations first, then pages join the
// documents, and only then are highlights and threads searched, because those searches go by the
// finished sets.
Work gather(const std::vector<Scope>& scopes, SQLiteDatabase& db) {
    Work work;
    Shape shape(db);
    const auto ideaTables = shape.ideaTables();
    const std::vector<Document> pages = ResearchPages::pages(db);

    std::set<UUID> ideas;
    std::set<UUID>& documents = work.plan.documents;
    Locations locations;
    for (const Scope& scope : scopes) {
        if (const auto* idea = std::get_if<Scope::Idea>(&scope.value)) {
            ideas.insert(idea->id);
        } else if (const auto* document = std::get_if<Scope::Document>(&scope.value)) {
            documents.insert(document->id);
            for (const UUID& page : ResearchPages::pagesRelying({document->id}, pages)) documents.insert(page);
        } else {
            const auto& source = std::get<Scope::Source>(scope.value);
            locations.addRaw(source.location);
            if (shape.has("project_sources")) {
                // Row ids are turned into locations, so later steps can match by path alone. A row
                // that this database does not have simply adds nothing.
                for (const UUID& row : source.rows)
                    for (const auto& location :
                         texts(db, "SELECT location FROM project_sources WHERE id = ?", {Value::text(row.string())}))
                        locations.addRaw(location);
            }
        }
    }
    // Pages whose generated path is a forgotten location go, and so do pages relying on them. This
    // waits until all scopes are read, since any of them may add a location.
    if (!locations.empty()) {
        std::set<UUID> written;
        for (const Document& page : pages)
            if (page.generated && page.generated->path && locations.holds(*page.generated->path)) written.insert(page.id);
        documents.insert(written.begin(), written.end());
        for (const UUID& page : ResearchPages::pagesRelying(written, pages)) documents.insert(page);
    }
    // Walks the pages as they were read, not the set, to keep their order. Forgotten documents
    // that are not research pages do not appear here.
    for (const Document& page : pages)
        if (documents.count(page.id)) work.plan.pages.push_back(page.id);

    for (std::string_view table : ideaTables) {
        const std::string name = tableNamed(table);
        // Selecting the id first means only rows present in this database are counted: a backup
        // made before the highlight existed yields none.
        for (const UUID& idea : ideas)
            for (auto& id : texts(db, "SELECT id FROM " + name + " WHERE id = ?", {Value::text(idea.string())}))
                work.highlights.emplace(table, std::move(id));
        for (const UUID& document : documents) {
            const Value id = Value::text(document.string());
            for (auto& found : texts(db, "SELECT id FROM " + name + " WHERE document_id = ?", {id}))
                work.highlights.emplace(table, std::move(found));
            // Highlights of other documents whose sources cite a forgotten one.
            if (shape.hasColumn(table, "sources"))
                for (auto& found :
                     texts(db, "SELECT id FROM " + name + " WHERE instr(upper(CAST(sources AS TEXT)), ?) > 0", {id}))
                    work.highlights.emplace(table, std::move(found));
        }
        if (locations.empty()) continue;
        for (std::string_view column : {std::string_view("folder_path"), std::string_view("repo_path")}) {
            // Older or newer tables may lack either column, and naming a missing one would make
            // the statement fail. The path test is done in code because it needs the canonical
            // form.
            if (!shape.hasColumn(table, column)) continue;
            SQLiteDatabase::Rows rows(db, "SELECT id, " + std::string(column) + " FROM " + name + " WHERE " +
                                              std::string(column) + " IS NOT NULL");
            while (rows.next()) {
                auto id = rows.text(0);
                if (id && locations.holds(rows.text(1).value_or(""))) work.highlights.emplace(table, std::move(*id));
            }
        }
    }
    // Counts distinct pairs of table and id. A highlight reached by its id, its document and its
    // folder counts as 1, while the same id in both tables counts as 2, one for each row.
    work.plan.highlights = work.highlights.size();

    gatherThreads(db, shape, ideas, locations, work);
    work.plan.threadsRemoved = work.threadsRemoved.size();

    // Matches by location, not by the row ids in the scope, so every row linking the same place
    // goes, even one the scope did not list.
    if (!locations.empty() && shape.has("project_sources")) {
        SQLiteDatabase::Rows rows(db, "SELECT id, location FROM project_sources WHERE location IS NOT NULL");
        while (rows.next()) {
            auto id = rows.text(0);
            if (id && locations.holds(rows.text(1).value_or(""))) work.sourceRows.insert(std::move(*id));
        }
    }
    for (std::string_view table : {std::string_view("folder_consents"), std::string_view("repo_consents")}) {
        if (locations.empty() || !shape.has(table)) continue;
        // The path is kept exactly as stored, because the delete compares text and would miss a
        // row if given the canonical form.
        for (auto& path : texts(db, "SELECT path FROM " + tableNamed(table), {}))
            if (locations.holds(path)) work.consents.emplace(table, std::move(path));
    }
    work.importItems = shape.has("import_items");
    // The first table found wins, so `highlights` is used when both exist and `kept_ideas` only
    // when it stands alone.
    if (shape.has("holdout_ideas") && !ideaTables.empty()) work.holdoutAgainst = ideaTables.front();
    return work;
}

// Must run in the same transaction as the `gather` that made `work`; otherwise rows could change
// between the search and the deletes.
void applyWork(const Work& work, SQLiteDatabase& db, const EraseHooks& hooks) {
    for (const auto& [table, id] : work.highlights)
        db.run("DELETE FROM " + tableNamed(table) + " WHERE id = ?", {Value::text(id)});
    for (const auto& id : work.threadsRemoved) {
        if (work.threadPassages) db.run("DELETE FROM passages WHERE thread_id = ?", {Value::text(id)});
        db.run("DELETE FROM margin_threads WHERE id = ?", {Value::text(id)});
    }
    for (const auto& rewrite : work.rewrites) {
        db.run("UPDATE margin_threads SET body = ? WHERE id = ?", {Value::text(rewrite.thread.encoded()), Value::text(rewrite.id)});
        // With a hook, the passages and their state are left to it. Without one, the passages made
        // from the old body are deleted and the state is set to 0, each only where the schema has
        // the column.
        if (hooks.reindexThread) {
            hooks.reindexThread(rewrite.thread, rewrite.documentKey);
            continue;
        }
        if (work.threadPassages) db.run("DELETE FROM passages WHERE thread_id = ?", {Value::text(rewrite.id)});
        if (work.threadStates) db.run("UPDATE margin_threads SET passages_state = 0 WHERE id = ?", {Value::text(rewrite.id)});
    }
    // In the order of their ids; a document's passages, bodies, read dates and links go with
    // its row through the schema's cascades and its full-text row through its trigger.
    for (const UUID& document : work.plan.documents) {
        const Value id = Value::text(document.string());
        if (work.importItems) db.run("DELETE FROM import_items WHERE document_id = ?", {id});
        db.run("DELETE FROM documents WHERE id = ?", {id});
    }
    for (const auto& id : work.sourceRows) db.run("DELETE FROM project_sources WHERE id = ?", {Value::text(id)});
    for (const auto& [table, path] : work.consents)
        db.run("DELETE FROM " + tableNamed(table) + " WHERE path = ?", {Value::text(path)});
    // Comes after the highlight deletes, so that the subquery sees only the highlights that
    // remain. Moved earlier, it would keep the rows of those being forgotten.
    if (work.holdoutAgainst)
        db.run("DELETE FROM holdout_ideas WHERE idea_id NOT IN (SELECT id FROM " + tableNamed(*work.holdoutAgainst) + ")");
}

}  // namespace

bool isForgettable(std::string_view table) {
    return std::find(forgettableTables.begin(), forgettableTables.end(), table) != forgettableTables.end();
}

// The single outer key names the kind of scope, and `decoded` picks the kind by it. Changing a key
// here would make scopes already stored unreadable.
std::string Scope::encoded() const {
    ordered_json out;
    if (const auto* idea = std::get_if<Idea>(&value)) {
        out["idea"] = ordered_json{{"_0", idea->id.string()}};
    } else if (const auto* document = std::get_if<Document>(&value)) {
        out["document"] = ordered_json{{"_0", document->id.string()}};
    } else {
        const auto& source = std::get<Source>(value);
        ordered_json rows = ordered_json::array();
        for (const UUID& row : source.rows) rows.push_back(row.string());
        out["source"] = ordered_json{{"location", source.location}, {"rows", rows}};
    }
    return Json::write(out);
}

std::optional<Scope> Scope::decoded(std::string_view text) {
    const auto parsed = Json::parseOrdered(text);
    // Exactly one key is accepted, as `encoded` writes it; an empty object or one with two kinds
    // gives nothing.
    if (!parsed || !parsed->is_object() || parsed->size() != 1) return std::nullopt;
    try {
        const auto entry = parsed->begin();
        const std::string& name = entry.key();
        const ordered_json& body = entry.value();
        if (name == "idea") return idea(Json::requiredUUID(body, "_0"));
        if (name == "document") return document(Json::requiredUUID(body, "_0"));
        if (name == "source") {
            std::vector<UUID> rows;
            for (const auto& row : Json::requiredArray(body, "rows")) rows.push_back(Json::asUUID(row, "rows"));
            return source(Json::requiredString(body, "location"), std::move(rows));
        }
    } catch (const Error&) {
    } catch (const nlohmann::json::exception&) {
    }
    // Reached for an unknown kind as well as for a field that is missing or of the wrong type.
    return std::nullopt;
}

// Opens no transaction and writes nothing; the gathered row ids and rewrites are dropped and only
// the summary is returned.
Plan plan(const std::vector<Scope>& scopes, SQLiteDatabase& connection) {
    return gather(scopes, connection).plan;
}

// The immediate transaction takes the write lock before anything is read, so no other connection
// can write between search and delete. SQLite does not nest transactions, so the caller must not
// have one open.
Plan erase(const std::vector<Scope>& scopes, SQLiteDatabase& connection, const EraseHooks& hooks) {
    return immediately(connection, [&] {
        // Read inside the transaction, so what is removed is exactly what was found.
        const Work work = gather(scopes, connection);
        applyWork(work, connection, hooks);
        // Still inside the transaction: if this hook throws, the whole erase is rolled back, so
        // whatever it writes on this connection stands or falls with the deletes.
        if (hooks.beforeCommit) hooks.beforeCommit(work.plan);
        return work.plan;
    });
}

// Call it with no transaction open, as VACUUM fails inside one. The checkpoint comes last because,
// in write-ahead-log mode, the rebuilds and the vacuum themselves write to the log.
void compact(SQLiteDatabase& connection) {
    const Shape shape(connection);
    for (std::string_view table : {std::string_view("documents_fts"), std::string_view("passages_fts")}) {
        if (!shape.has(table)) continue;
        const std::string name = tableNamed(table);
        // SQLite's full-text commands are written as an insert into a column named after the
        // table. A rebuild makes the index anew from its content, so terms of deleted text do not
        // linger in it.
        connection.execute("INSERT INTO " + name + " (" + name + ") VALUES ('rebuild')");
    }
    connection.execute("VACUUM");
    truncateLog(connection);
}

void truncateLog(SQLiteDatabase& connection) {
    constexpr int attempts = 3;
    // Each attempt waits a second for readers of other connections to move on.
    connection.setBusyTimeout(1000);
    // The destructor sets the timeout to 5000 ms on every way out, whether by return or by
    // exception.
    struct Restore {
        SQLiteDatabase& connection;
        ~Restore() { connection.setBusyTimeout(5000); }
    } restore{connection};
    for (int attempt = 1;; ++attempt) {
        // `busy` starts at 1, so a checkpoint that returns no row counts as not done and is tried
        // again.
        std::int64_t busy = 1, log = 0;
        {
            SQLiteDatabase::Rows rows(connection, "PRAGMA wal_checkpoint(TRUNCATE)");
            if (rows.next()) {
                busy = rows.integer(0);
                log = rows.integer(1);
            }
        }
        // Not in write-ahead-log mode the log is -1; an emptied log is 0.
        if (busy == 0 && log <= 0) return;
        // The third failure throws without another pause, so the waits between attempts are 100 ms
        // and then 200 ms, on top of the busy timeout.
        if (attempt == attempts)
            throw LibraryStoreError::sqlite(SQLITE_BUSY, "the write-ahead log could not be emptied while another program reads the library");
        std::this_thread::sleep_for(std::chrono::milliseconds(100 * attempt));
    }
}

// Threads that only lose citations are not counted as notes, since `threadsRemoved` covers just
// those deleted whole.
ForgetCounts counts(const Scope& scope, SQLiteDatabase& connection) {
    const Plan found = plan({scope}, connection);
    return ForgetCounts{found.pages, static_cast<std::int64_t>(found.highlights),
                        static_cast<std::int64_t>(found.threadsRemoved)};
}

}  // namespace nivlet::MemoryForget
