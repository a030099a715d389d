#include "library/MarginThreadRows.h"

#include "library/MarginThreadError.h"
#include "library/LibraryDatabase.h"
#include "reading/ReadingPlan.h"

namespace nivlet::MarginThreadRows {

namespace {

using Value = SQLiteDatabase::Value;

std::optional<MarginThread> decodedBody(const std::optional<std::string>& body) {
    if (!body) return std::nullopt;
    try {
        return MarginThread::decoded(*body);
    } catch (const Error&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::vector<MarginThread> decodedRows(LibraryDatabase& database, const std::string& sql, const std::vector<Value>& arguments) {
    std::vector<MarginThread> out;
    SQLiteDatabase::Rows rows(database.connection(), sql, arguments);
    while (rows.next())
        if (auto thread = decodedBody(rows.text(0))) out.push_back(std::move(*thread));
    return out;
}

}  // namespace

std::optional<MarginThread> thread(LibraryDatabase& database, const UUID& id) {
    return database.read([&]() -> std::optional<MarginThread> {
        SQLiteDatabase::Rows rows(database.connection(), "SELECT body FROM margin_threads WHERE id = ?",
                                  {Value::text(id.string())});
        if (!rows.next()) return std::nullopt;
        return decodedBody(rows.text(0));
    });
}

std::vector<MarginThread> threads(LibraryDatabase& database, const UUID& document) {
    return database.read([&] {
        return decodedRows(database,
                           "SELECT body FROM margin_threads JOIN documents ON documents.key = margin_threads.document_key\n"
                           "WHERE documents.id = ? ORDER BY margin_threads.created_at, margin_threads.id",
                           {Value::text(document.string())});
    });
}

void save(LibraryDatabase& database, const MarginThread& thread) {
    const std::string body = thread.encoded();
    const auto key = database.findDocumentKey(thread.documentID);
    // Reporting success here would leave the caller believing the thread is kept.
    if (!key) throw MarginThreadError::documentGone();
    database.connection().run(
        "INSERT INTO margin_threads (id, document_key, created_at, body) VALUES (?, ?, ?, ?)\n"
        "ON CONFLICT (id) DO UPDATE SET body = excluded.body",
        {Value::text(thread.id.string()), Value::integer(*key), Value::real(thread.createdAt), Value::text(body)});
    PassageIndex::indexPassages(database, passage(thread), *key);
}

void settle(LibraryDatabase& database, const UUID& document, const ReadingPlan& plan) {
    SQLiteDatabase& db = database.connection();
    for (const Highlight& highlight : database.highlights(document)) {
        if (!highlight.words) continue;
        const auto settled = highlight.words->settled(plan);
        if (!settled || *settled == *highlight.words) continue;
        const std::string words = settled->encoded();
        db.run("UPDATE highlights SET words = ? WHERE id = ?",
               {Value::blob(Bytes(words.begin(), words.end())), Value::text(highlight.id.string())});
    }
    const auto key = database.findDocumentKey(document);
    for (MarginThread& thread : threads(database, document)) {
        if (!thread.range) continue;
        auto settled = thread.range->settled(plan);
        if (!settled || *settled == *thread.range) continue;
        thread.range = std::move(settled);
        db.run("UPDATE margin_threads SET body = ? WHERE id = ?",
               {Value::text(thread.encoded()), Value::text(thread.id.string())});
        // Search shows the note under the words it now stands beside, not the old ones.
        if (key) PassageIndex::indexPassages(database, passage(thread), *key);
    }
}

std::optional<MarginThread> holdingProposal(LibraryDatabase& database, const UUID& proposal) {
    return database.read([&]() -> std::optional<MarginThread> {
        // Only bodies that hold the id's text can hold the proposal; each is then read whole.
        for (MarginThread& thread :
             decodedRows(database, "SELECT body FROM margin_threads WHERE instr(body, ?) > 0 ORDER BY created_at, id",
                         {Value::text(proposal.string())})) {
            for (const MarginThread::Message& message : thread.messages)
                if (message.edit && message.edit->id == proposal) return std::move(thread);
        }
        return std::nullopt;
    });
}

ThreadPassage passage(const MarginThread& thread) {
    return ThreadPassage{thread.id, thread.range ? std::optional(thread.range->quote) : std::nullopt,
                         thread.passageContext(), thread.noteText()};
}

std::optional<ThreadPassage> readPassage(std::string_view body) {
    if (auto thread = decodedBody(std::string(body))) return passage(*thread);
    return std::nullopt;
}

}  // namespace nivlet::MarginThreadRows
