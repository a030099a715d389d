// Read tracking in `read_sections` and `read_documents`: openings, progress reports, marks
// by hand, forgetting, and the section reads of a document.

#include <cmath>

#include "library/LibraryDatabase.h"
#include "library/LibraryStore.h"

namespace nivlet {

namespace {

using Value = SQLiteDatabase::Value;

// A reported count of seconds that is not a finite, non-negative number says nothing: it is
// taken as 0, so it can neither shrink the focus nor poison the sums.
double reportedSeconds(double seconds) { return std::isfinite(seconds) && seconds >= 0 ? seconds : 0; }

// The stored reading of exactly this range, if any.
const SectionRead* readingOf(const std::vector<SectionRead>& reads, IndexSpan range) {
    // Both ends must agree: a stored reading of tokens 0 to 120 is not found for a section of 0 to
    // 130, which then starts a reading of its own. The result points into `reads`, so that vector
    // has to outlive it and stay unchanged.
    for (const SectionRead& read : reads) {
        if (read.tokens == range) return &read;
    }
    return nullptr;
}

}  // namespace

// Read-tracking rows hang on this integer key rather than on the UUID. An unknown id gives
// nothing, and the callers here then leave without writing.
std::optional<std::int64_t> LibraryDatabase::findDocumentKey(const UUID& id) {
    return connection_.integerValue("SELECT key FROM documents WHERE id = ?", {Value::text(id.string())});
}

// Opens no read body of its own, so `record` and `markRead` can call it inside their write and see
// the rows they have just saved.
std::vector<SectionRead> LibraryDatabase::sectionReads(std::int64_t key) {
    std::vector<SectionRead> out;
    SQLiteDatabase::Rows rows(connection_,
                              "SELECT first_token, end_token, opened_at, focused_seconds, estimated_seconds, passed_at, "
                              "read_at, marked\n"
                              "FROM read_sections WHERE document_key = ? ORDER BY first_token",
                              {Value::integer(key)});
    while (rows.next()) {
        SectionRead read;
        read.tokens = IndexSpan{rows.integer(0), rows.integer(1)};
        // A row whose end lies before its start is left out; an empty range, with both ends equal,
        // is kept.
        if (read.tokens.upper < read.tokens.lower) continue;
        read.openedAt = rows.optionalReal(2).value_or(0);
        read.focusedSeconds = rows.real(3);
        read.estimatedSeconds = rows.real(4);
        read.passedAt = rows.optionalReal(5);
        read.readAt = rows.optionalReal(6);
        read.marked = rows.integer(7) != 0;
        out.push_back(read);
    }
    return out;
}

// Looks up the key and reads the rows within one read body. An unknown document gives an empty
// list, the same answer as a document with no section read yet.
std::vector<SectionRead> LibraryDatabase::sectionReads(const UUID& id) {
    return read([&]() -> std::vector<SectionRead> {
        const auto key = findDocumentKey(id);
        if (!key) return {};
        return sectionReads(*key);
    });
}

// Inserts or replaces the row for one exact token range. `opened_at` is missing from the update
// list, so the first opening date survives whatever the caller passes. The other values are
// overwritten as given: a caller must hand over the merged reading, since an empty `passedAt` or
// `readAt` here erases a stored date.
void LibraryDatabase::saveSectionRead(const SectionRead& section, std::int64_t key) {
    connection_.run(
        "INSERT INTO read_sections (document_key, first_token, end_token, opened_at, focused_seconds, "
        "estimated_seconds, passed_at, read_at, marked)\n"
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
        "ON CONFLICT (document_key, first_token, end_token) DO UPDATE SET focused_seconds = excluded.focused_seconds,\n"
        "    estimated_seconds = excluded.estimated_seconds, passed_at = excluded.passed_at, read_at = "
        "excluded.read_at, marked = excluded.marked",
        {Value::integer(key), Value::integer(section.tokens.lower), Value::integer(section.tokens.upper),
         Value::real(section.openedAt), Value::real(section.focusedSeconds), Value::real(section.estimatedSeconds),
         Value::optionalReal(section.passedAt), Value::optionalReal(section.readAt),
         Value::integer(section.marked ? 1 : 0)});
}

// Derives the document's dates from its stored section rows, so it has to run after the sections
// are saved. `coalesce` puts the stored value first, which means a date once set stays: with
// `read_at` 200 and a new report at 300, `read_at` remains 200 and only `last_at` becomes 300. For
// the same reason a section list that is no longer fully read does not take `read_at` back.
void LibraryDatabase::updateDocumentRead(std::int64_t key, const std::vector<IndexSpan>& sections, Date at) {
    const auto reads = sectionReads(key);
    const bool read = ReadRule::allRead(sections, reads);
    // One section passed or read is enough for the document to count as skimmed.
    const bool skimmed = std::any_of(reads.begin(), reads.end(),
                                     [](const SectionRead& section) { return section.passedAt || section.readAt; });
    connection_.run(
        "INSERT INTO read_documents (document_key, opened_at, skimmed_at, read_at, last_at) VALUES (?, ?, ?, ?, ?)\n"
        "ON CONFLICT (document_key) DO UPDATE SET opened_at = coalesce(opened_at, excluded.opened_at),\n"
        "    skimmed_at = coalesce(skimmed_at, excluded.skimmed_at), read_at = coalesce(read_at, excluded.read_at), "
        "last_at = excluded.last_at",
        {Value::integer(key), Value::real(at), skimmed ? Value::real(at) : Value::null(),
         read ? Value::real(at) : Value::null(), Value::real(at)});
}

void LibraryDatabase::noteOpened(const UUID& id, Date at) {
    write([&] {
        const auto key = findDocumentKey(id);
        if (!key) return;
        // Leaves `skimmed_at` and `read_at` alone on an existing row. Opening again moves only
        // `last_at`, unless `opened_at` is still null, as it is after `clearRead`.
        connection_.run(
            "INSERT INTO read_documents (document_key, opened_at, last_at) VALUES (?, ?, ?)\n"
            "ON CONFLICT (document_key) DO UPDATE SET opened_at = coalesce(opened_at, excluded.opened_at), last_at = "
            "excluded.last_at",
            {Value::integer(*key), Value::real(at), Value::real(at)});
    });
}

// Merges one report into the stored reading of its section, then refreshes the document row. The
// reported seconds are an increment, not a total: 40 stored and 15 reported give 55, while a
// report of NaN or -5 leaves 40. `sections` is the list the whole document is judged against, not
// the sections to change.
void LibraryDatabase::record(const UUID& id, const ReadProgress& progress, const std::vector<IndexSpan>& sections) {
    write([&] {
        const auto key = findDocumentKey(id);
        if (!key) return;
        const auto reads = sectionReads(*key);
        const SectionRead* old = readingOf(reads, progress.section);
        const Date at = progress.at;

        SectionRead next;
        next.tokens = progress.section;
        next.focusedSeconds = (old ? old->focusedSeconds : 0) + reportedSeconds(progress.seconds);
        // The first positive estimate sticks, so later reports cannot shift the threshold that the
        // focus is measured against; a stored 0 can still be replaced.
        next.estimatedSeconds =
            old && old->estimatedSeconds > 0 ? old->estimatedSeconds : reportedSeconds(progress.estimated);
        // Settled before `passedAt`, which depends on it. The test uses the summed focus, so
        // several short visits can together make a section read. An earlier date is kept.
        next.readAt = old && old->readAt ? old->readAt
                      : ReadRule::reached(next.focusedSeconds, next.estimatedSeconds) ? std::optional(at)
                                                                                       : std::nullopt;
        // A section that counts as read in this very report is not also dated as passed.
        next.passedAt = old && old->passedAt                  ? old->passedAt
                        : progress.passed && !next.readAt ? std::optional(at)
                                                          : std::nullopt;
        next.openedAt = old ? old->openedAt : at;
        // A mark made by hand outlives later reports; without this the upsert would reset it.
        next.marked = old ? old->marked : false;
        saveSectionRead(next, *key);
        updateDocumentRead(*key, sections, at);
    });
}

// Marks one section, or every listed one when `section` is absent. Focus, estimate and earlier
// dates are carried over, so marking adds no reading time and does not redate a section already
// read.
void LibraryDatabase::markRead(const UUID& id, const std::optional<IndexSpan>& section,
                               const std::vector<IndexSpan>& sections, Date at) {
    write([&] {
        const auto key = findDocumentKey(id);
        if (!key) return;
        const std::vector<IndexSpan> targets = section ? std::vector<IndexSpan>{*section} : sections;
        for (const IndexSpan target : targets) {
            // Read again for each target, so a later one sees what the earlier ones wrote.
            const auto reads = sectionReads(*key);
            const SectionRead* old = readingOf(reads, target);
            SectionRead marked;
            marked.tokens = target;
            marked.openedAt = old ? old->openedAt : at;
            marked.focusedSeconds = old ? old->focusedSeconds : 0;
            marked.estimatedSeconds = old ? old->estimatedSeconds : 0;
            marked.passedAt = old ? old->passedAt : std::nullopt;
            marked.readAt = old && old->readAt ? old->readAt : std::optional(at);
            marked.marked = true;
            saveSectionRead(marked, *key);
        }
        // Gets the full list even when a single section was marked, because that one may have been
        // the last unread section and so complete the document.
        updateDocumentRead(*key, sections, at);
        // The whole document counts as read even when its list of sections does not cover it.
        if (!section) {
            // Relies on the call above having created the row, since an UPDATE alone would change
            // nothing for a document never opened. With an empty `sections` the loop saves
            // nothing, and this statement is what dates the document as read.
            connection_.run("UPDATE read_documents SET read_at = coalesce(read_at, ?) WHERE document_key = ?",
                            {Value::real(at), Value::integer(*key)});
        }
    });
}

// Removes the section rows and blanks the dates of the document row, which itself stays. Both
// steps are needed: leftover sections would make the next `updateDocumentRead` find the document
// skimmed or read again, and leftover dates would win in its `coalesce`. Once they are null, the
// next opening sets a fresh `opened_at`.
void LibraryDatabase::clearRead(const UUID& id) {
    write([&] {
        const auto key = findDocumentKey(id);
        if (!key) return;
        connection_.run("DELETE FROM read_sections WHERE document_key = ?", {Value::integer(*key)});
        connection_.run(
            "UPDATE read_documents SET opened_at = NULL, skimmed_at = NULL, read_at = NULL, last_at = NULL WHERE "
            "document_key = ?",
            {Value::integer(*key)});
    });
}

// The store's read-tracking operations, each one body on the queue.

void LibraryStore::noteOpened(const UUID& id, Date at) {
    withDatabase([&](LibraryDatabase& database) { database.noteOpened(id, at); });
}

void LibraryStore::record(const UUID& id, const ReadProgress& progress, const std::vector<IndexSpan>& sections) {
    withDatabase([&](LibraryDatabase& database) { database.record(id, progress, sections); });
}

void LibraryStore::markRead(const UUID& id, const std::optional<IndexSpan>& section,
                            const std::vector<IndexSpan>& sections, Date at) {
    withDatabase([&](LibraryDatabase& database) { database.markRead(id, section, sections, at); });
}

void LibraryStore::clearRead(const UUID& id) {
    withDatabase([&](LibraryDatabase& database) { database.clearRead(id); });
}

std::vector<SectionRead> LibraryStore::sectionReads(const UUID& id) {
    return withDatabase([&](LibraryDatabase& database) { return database.sectionReads(id); });
}

}  // namespace nivlet
