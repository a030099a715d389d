// The reader's margin threads in the `margin_threads` table: reading, listing, saving with
// the note's index entry, removal, and moving their anchors (and the highlights') after an edit.

#include "library/LibraryStore.h"
#include "library/MarginThreadRows.h"
#include "reading/ReadingPlan.h"

namespace nivlet {

std::optional<MarginThread> LibraryStore::marginThread(const UUID& id) {
    return withDatabase([&](LibraryDatabase& database) { return MarginThreadRows::thread(database, id); });
}

std::vector<MarginThread> LibraryStore::marginThreads(const UUID& document) {
    return withDatabase([&](LibraryDatabase& database) { return MarginThreadRows::threads(database, document); });
}

void LibraryStore::saveMarginThread(const MarginThread& thread) {
    withDatabase([&](LibraryDatabase& database) { database.write([&] { MarginThreadRows::save(database, thread); }); });
}

void LibraryStore::removeMarginThread(const UUID& id) {
    withDatabase([&](LibraryDatabase& database) {
        database.write([&] {
            database.connection().run("DELETE FROM margin_threads WHERE id = ?", {SQLiteDatabase::Value::text(id.string())});
        });
    });
}

void LibraryStore::settleAnchors(const UUID& document, const ReadingPlan& plan) {
    withDatabase([&](LibraryDatabase& database) {
        database.write([&] { MarginThreadRows::settle(database, document, plan); });
    });
}

std::vector<MarginThread> LibraryStore::readerNotes(const UUID& document) {
    std::vector<MarginThread> notes = marginThreads(document);
    std::erase_if(notes, [](const MarginThread& thread) { return !thread.isReaderNote(); });
    return notes;
}

}  // namespace nivlet
