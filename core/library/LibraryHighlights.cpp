// The reader's highlights in the `highlights` table: adding with the overlap check and the
// choice of project, listing, reading, rewording, notes, colours and removal.

#include "library/LibraryDatabase.h"
#include "library/LibraryStore.h"
#include "platform/Json.h"
#include "platform/Text.h"
#include "platform/URL.h"

namespace nivlet {

namespace {

using Value = SQLiteDatabase::Value;

Value optionalBlob(const std::optional<std::string>& json) {
    return json ? Value::blob(Bytes(json->begin(), json->end())) : Value::null();
}

// Every query selects these 21 columns, in this order.
const std::string highlightColumns =
    "k.id, k.kind, k.text, k.original, k.sentence, k.sentence_id, k.block, k.claim_id, k.sources, k.document_id, "
    "k.document_title,\n"
    "k.source_app, k.source_url, k.project_id, k.highlighted_at, k.reworded_at, k.document_key, k.folder_path, "
    "k.words, k.why, k.colour";

std::optional<UUID> uuidColumn(const SQLiteDatabase::Rows& row, int column) {
    const auto text = row.text(column);
    return text ? UUID::parse(*text) : std::nullopt;
}

// Stored JSON that does not read (written by something else, or damaged) reads as nothing:
// one bad column must not hide the highlight.
std::vector<SourceRef> sourcesOf(const std::optional<Bytes>& blob) {
    if (!blob) return {};
    try {
        const auto json = Json::parseOrdered(std::string_view(reinterpret_cast<const char*>(blob->data()), blob->size()));
        if (!json) return {};
        return Json::list(Json::asArray(*json, "sources"), [](const ordered_json& item) { return SourceRef::fromJson(item); });
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<WordRange> wordRangeOf(const std::optional<Bytes>& blob) {
    if (!blob) return std::nullopt;
    try {
        return WordRange::decoded(std::string_view(reinterpret_cast<const char*>(blob->data()), blob->size()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The highlight a row holds; nothing when its id or kind cannot be read.
std::optional<Highlight> highlightOf(const SQLiteDatabase::Rows& row) {
    const auto id = uuidColumn(row, 0);
    const auto kind = enumFromRaw<Highlight::Kind>(row.text(1).value_or(""));
    if (!id || !kind) return std::nullopt;
    Highlight out;
    out.id = *id;
    out.kind = *kind;
    out.text = row.text(2).value_or("");
    out.original = row.text(3);
    out.sentence = row.text(4);
    out.sentenceID = row.text(5);
    out.block = row.optionalInteger(6);
    out.claimID = row.text(7);
    out.sources = sourcesOf(row.blob(8));
    out.documentID = uuidColumn(row, 9);
    out.documentTitle = row.text(10).value_or("");
    out.sourceApp = row.text(11);
    if (auto url = row.text(12); url && URL::isValid(*url)) out.sourceURL = std::move(url);
    out.projectID = uuidColumn(row, 13);
    out.highlightedAt = row.optionalReal(14).value_or(0);
    out.rewordedAt = row.optionalReal(15);
    out.documentInLibrary = !row.isNull(16);
    out.folderPath = row.text(17);
    out.words = wordRangeOf(row.blob(18));
    out.why = row.text(19);
    out.colour = storedColour(row.text(20));
    return out;
}

std::optional<std::string> sourcesJson(const std::vector<SourceRef>& sources) {
    if (sources.empty()) return std::nullopt;
    ordered_json array = ordered_json::array();
    for (const SourceRef& source : sources) array.push_back(source.toJson());
    return Json::write(array);
}

// The project a highlight is filed under: its key and id text.
struct ChosenProject {
    std::int64_t key = 0;
    std::string id;
};

std::optional<ChosenProject> firstProject(SQLiteDatabase& db, const std::string& sql, const Value& argument) {
    SQLiteDatabase::Rows rows(db, sql, {argument});
    if (!rows.next()) return std::nullopt;
    return ChosenProject{rows.integer(0), rows.text(1).value_or("")};
}

// The stored words of a highlight as JSON text (SQLite's JSON functions refuse blobs).
const std::string storedWords = "CAST(words AS TEXT)";

std::string jsonType(const std::string& path) { return "json_type(" + storedWords + ", '" + path + "')"; }

// Whether the value at `path` reads as an integer: SQLite hands back a JSON integer past 64
// bits as a real, which the decoder refuses too. `orAbsent` also lets a missing or null value by.
std::string isWordInteger(const std::string& path, bool orAbsent = false) {
    const std::string type = "typeof(json_extract(" + storedWords + ", '" + path + "'))";
    return orAbsent ? type + " IN ('integer', 'null')" : type + " = 'integer'";
}

// The last token of a highlight's stored words, or NULL when they do not read as a word range
// (none stored, damaged, or written by something else): such rows are compared by wording.
// Every field the decoder reads is checked here, the row and the place too: a row that gives a
// key but does not decode would be skipped by the range search and never compared at all.
// The outer CASE guards the JSON reads, as SQLite does not promise to stop early in an AND.
const std::string lastWordKey =
    "(CASE WHEN json_valid(" + storedWords + ") THEN CASE WHEN json_type(" + storedWords + ") = 'object' AND " +
    isWordInteger("$.first") + " AND " + isWordInteger("$.last") + " AND " + jsonType("$.quote") + " = 'text' AND " +
    isWordInteger("$.row", true) + " AND (coalesce(" + jsonType("$.place") + ", 'null') = 'null' OR (" +
    jsonType("$.place") + " = 'object' AND " + jsonType("$.place.block") + " = 'text' AND " +
    jsonType("$.place.endBlock") + " = 'text' AND " + isWordInteger("$.place.word") + " AND " +
    isWordInteger("$.place.endWord") + ")) THEN json_extract(" + storedWords + ", '$.last') END END)";
const std::string firstWord = "json_extract(" + storedWords + ", '$.first')";

// Lets the overlap check find the rows whose words reach a range without reading every
// highlight of the document. The library's version number stays as the migrations leave it:
// an index changes no table, and a library without it reads the same. The index of an earlier
// key, which let rows through that do not decode, is dropped: its key no longer matches.
void ensureWordIndex(SQLiteDatabase& db) {
    db.execute("DROP INDEX IF EXISTS highlights_last_word");
    db.execute("CREATE INDEX IF NOT EXISTS highlights_word_end ON highlights (document_id, " + lastWordKey + ")");
}

// The id of the newest highlight of `document` that overlaps `highlight`. With words, only the
// rows whose stored words reach them, and the rows without words (compared by wording), are
// read, through the index above; without words every row of the document is compared.
std::optional<UUID> firstOverlap(SQLiteDatabase& db, const UUID& document, const Highlight& highlight) {
    const std::string select =
        "SELECT id, kind, text, original, words, highlighted_at FROM highlights WHERE document_id = ?";
    std::string sql = select;
    std::vector<Value> arguments{Value::text(document.string())};
    if (highlight.words) {
        // Two searches of the index, as SQLite would scan the document's rows for the OR of both.
        sql += " AND " + lastWordKey + " IS NULL UNION ALL " + select + " AND " + lastWordKey + " >= ? AND " +
               firstWord + " <= ?";
        arguments.push_back(Value::text(document.string()));
        arguments.push_back(Value::integer(highlight.words->first));
        arguments.push_back(Value::integer(highlight.words->last));
    }
    SQLiteDatabase::Rows rows(db, sql + " ORDER BY highlighted_at DESC, id", arguments);
    Highlight there;
    there.documentID = document;
    while (rows.next()) {
        const auto id = uuidColumn(rows, 0);
        // Rows the listing leaves out are no highlights to overlap.
        if (!id || !enumFromRaw<Highlight::Kind>(rows.text(1).value_or(""))) continue;
        there.text = rows.text(2).value_or("");
        there.original = rows.text(3);
        there.words = wordRangeOf(rows.blob(4));
        if (there.overlaps(highlight)) return id;
    }
    return std::nullopt;
}

}  // namespace

std::vector<Highlight> LibraryDatabase::highlights(const std::optional<UUID>& document) {
    return read([&] {
        std::vector<Highlight> out;
        const std::string sql = "SELECT " + highlightColumns + " FROM highlights k " +
                                (document ? "WHERE k.document_id = ?" : "") + " ORDER BY k.highlighted_at DESC, k.id";
        std::vector<Value> arguments;
        if (document) arguments.push_back(Value::text(document->string()));
        SQLiteDatabase::Rows rows(connection_, sql, arguments);
        while (rows.next()) {
            if (auto highlight = highlightOf(rows)) out.push_back(std::move(*highlight));
        }
        return out;
    });
}

std::optional<Highlight> LibraryDatabase::highlight(const UUID& id) {
    return read([&]() -> std::optional<Highlight> {
        SQLiteDatabase::Rows rows(connection_, "SELECT " + highlightColumns + " FROM highlights k WHERE k.id = ?",
                                  {Value::text(id.string())});
        if (!rows.next()) return std::nullopt;
        return highlightOf(rows);
    });
}

HighlightOutcome LibraryDatabase::addHighlight(const Highlight& highlight) {
    return write([&] {
        std::optional<std::int64_t> documentKey;
        if (highlight.documentID) {
            documentKey = findDocumentKey(*highlight.documentID);
            ensureWordIndex(connection_);
            // The overlap check and the insert share this transaction, so two overlapping adds
            // cannot both be stored.
            if (const auto there = firstOverlap(connection_, *highlight.documentID, highlight)) {
                if (auto existing = this->highlight(*there)) return HighlightOutcome::already(std::move(*existing));
            }
        }

        // A filed document decides the project; the project named counts only otherwise.
        std::optional<ChosenProject> project;
        if (documentKey) {
            project = firstProject(connection_,
                                   "SELECT p.key, p.id FROM project_documents pd JOIN projects p ON p.key = "
                                   "pd.project_key WHERE pd.document_key = ?",
                                   Value::integer(*documentKey));
        }
        if (!project && highlight.projectID) {
            project = firstProject(connection_, "SELECT key, id FROM projects WHERE id = ?",
                                   Value::text(highlight.projectID->string()));
        }
        if (!project) {
            project = firstProject(connection_, "SELECT key, id FROM projects WHERE key = ?",
                                   Value::integer(fallbackProject(std::nullopt)));
        }

        const auto sources = sourcesJson(highlight.sources);
        const auto words = highlight.words ? std::optional(highlight.words->encoded()) : std::nullopt;
        const auto why = Highlight::line(highlight.why);
        connection_.run(
            "INSERT INTO highlights (id, kind, text, original, sentence, sentence_id, block, claim_id, sources, "
            "document_key, document_id,\n"
            "    document_title, source_app, source_url, project_key, project_id, highlighted_at, reworded_at, "
            "folder_path, words, why, colour)\n"
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {Value::text(highlight.id.string()),
             Value::text(std::string(rawValue(highlight.kind))),
             Value::text(highlight.text),
             Value::optionalText(highlight.original),
             Value::optionalText(highlight.sentence),
             Value::optionalText(highlight.sentenceID),
             highlight.block ? Value::integer(*highlight.block) : Value::null(),
             Value::optionalText(highlight.claimID),
             optionalBlob(sources),
             documentKey ? Value::integer(*documentKey) : Value::null(),
             highlight.documentID ? Value::text(highlight.documentID->string()) : Value::null(),
             Value::text(highlight.documentTitle),
             Value::optionalText(highlight.sourceApp),
             Value::optionalText(highlight.sourceURL),
             project ? Value::integer(project->key) : Value::null(),
             project ? Value::text(project->id) : Value::null(),
             Value::real(highlight.highlightedAt),
             Value::optionalReal(highlight.rewordedAt),
             Value::optionalText(highlight.folderPath),
             optionalBlob(words),
             Value::optionalText(why),
             Value::text(std::string(rawValue(highlight.colour)))});

        Highlight stored = highlight;
        stored.why = why;
        stored.documentInLibrary = documentKey.has_value();
        stored.projectID = project ? UUID::parse(project->id) : std::nullopt;
        return HighlightOutcome::added(std::move(stored));
    });
}

std::optional<Highlight> LibraryDatabase::reword(const UUID& id, const std::string& wording, Date at) {
    return write([&]() -> std::optional<Highlight> {
        const std::string trimmed(Text::trimmed(wording, Text::isWhitespaceOrNewline));
        auto stored = highlight(id);
        if (!stored || trimmed.empty() || trimmed == stored->text) return stored;
        const std::string first = stored->original.value_or(stored->text);
        connection_.run("UPDATE highlights SET text = ?, original = ?, reworded_at = ? WHERE id = ?",
                        {Value::text(trimmed), Value::text(first), Value::real(at), Value::text(id.string())});
        stored->text = trimmed;
        stored->original = first;
        stored->rewordedAt = at;
        return stored;
    });
}

std::optional<Highlight> LibraryDatabase::setWhy(const UUID& id, const std::optional<std::string>& note) {
    return write([&]() -> std::optional<Highlight> {
        auto stored = highlight(id);
        if (!stored) return std::nullopt;
        const auto why = Highlight::line(note);
        if (why == stored->why) return stored;
        connection_.run("UPDATE highlights SET why = ? WHERE id = ?",
                        {Value::optionalText(why), Value::text(id.string())});
        stored->why = why;
        return stored;
    });
}

std::optional<Highlight> LibraryDatabase::setColour(const UUID& id, HighlightColour colour) {
    return write([&]() -> std::optional<Highlight> {
        auto stored = highlight(id);
        if (!stored || stored->colour == colour) return stored;
        connection_.run("UPDATE highlights SET colour = ? WHERE id = ?",
                        {Value::text(std::string(rawValue(colour))), Value::text(id.string())});
        stored->colour = colour;
        return stored;
    });
}

void LibraryDatabase::removeHighlight(const UUID& id) {
    write([&] { connection_.run("DELETE FROM highlights WHERE id = ?", {Value::text(id.string())}); });
}

void LibraryDatabase::forgetHighlights(const UUID& document) {
    write([&] { connection_.run("DELETE FROM highlights WHERE document_id = ?", {Value::text(document.string())}); });
}

// The store's highlight operations, each one body on the queue.

HighlightOutcome LibraryStore::addHighlight(const Highlight& highlight) {
    return withDatabase([&](LibraryDatabase& database) { return database.addHighlight(highlight); });
}

std::vector<Highlight> LibraryStore::highlights(const std::optional<UUID>& document) {
    return withDatabase([&](LibraryDatabase& database) { return database.highlights(document); });
}

std::optional<Highlight> LibraryStore::highlight(const UUID& id) {
    return withDatabase([&](LibraryDatabase& database) { return database.highlight(id); });
}

std::optional<Highlight> LibraryStore::reword(const UUID& id, const std::string& wording, Date at) {
    return withDatabase([&](LibraryDatabase& database) { return database.reword(id, wording, at); });
}

std::optional<Highlight> LibraryStore::setWhy(const UUID& id, const std::optional<std::string>& note) {
    return withDatabase([&](LibraryDatabase& database) { return database.setWhy(id, note); });
}

std::optional<Highlight> LibraryStore::setColour(const UUID& id, HighlightColour colour) {
    return withDatabase([&](LibraryDatabase& database) { return database.setColour(id, colour); });
}

void LibraryStore::removeHighlight(const UUID& id) {
    withDatabase([&](LibraryDatabase& database) { database.removeHighlight(id); });
}

void LibraryStore::forgetHighlights(const UUID& document) {
    withDatabase([&](LibraryDatabase& database) { database.forgetHighlights(document); });
}

}  // namespace nivlet
