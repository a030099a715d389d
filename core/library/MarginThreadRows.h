#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "library/MarginThread.h"
#include "library/PassageIndex.h"

namespace nivlet {

class LibraryDatabase;
struct ReadingPlan;

// The `margin_threads` rows, one JSON body per thread, read and written inside the caller's
// transaction on the store's queue. A body that does not read as a thread is passed over:
// one damaged row never hides the others.
namespace MarginThreadRows {

std::optional<MarginThread> thread(LibraryDatabase& database, const UUID& id);
// The document's threads, oldest row first, ties by id.
std::vector<MarginThread> threads(LibraryDatabase& database, const UUID& document);
// Inserts the thread or replaces its body (the row keeps its first date and document) and
// re-indexes its note. Throws MarginThreadError::documentGone when its document is not in
// the library.
void save(LibraryDatabase& database, const MarginThread& thread);
// Moves the anchors of the document's highlights and threads onto `plan`; a moved thread's
// note is re-indexed with its new quote.
void settle(LibraryDatabase& database, const UUID& document, const ReadingPlan& plan);
// The thread holding the proposal with that id, if any.
std::optional<MarginThread> holdingProposal(LibraryDatabase& database, const UUID& proposal);

// What the passage index keeps of a thread, and the backfill's reader of stored bodies.
ThreadPassage passage(const MarginThread& thread);
std::optional<ThreadPassage> readPassage(std::string_view body);

}  // namespace MarginThreadRows
}  // namespace nivlet
