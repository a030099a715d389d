#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/PassagePieces.h"
#include "library/PassageRecords.h"
#include "model/Document.h"
#include "platform/Bytes.h"
#include "platform/UUID.h"

namespace nivlet {

class LibraryDatabase;
class LibraryStore;

// What the index keeps of a margin thread: its anchored quote (the passage's heading), the
// quotes it stands among (its context) and the text of its notes.
struct ThreadPassage {
    UUID id;
    std::optional<std::string> quote;
    std::string context;
    std::string noteText;  // empty for a thread that holds no note
};

// Reads a stored thread body; absent when the body cannot be decoded.
using ThreadReader = std::function<std::optional<ThreadPassage>(std::string_view body)>;

// The passage index in the library database: `passages` rows with their `passages_fts` text,
// and the `passages_state` of documents and threads (0 not indexed, 1 indexed, 2 unreadable).
namespace PassageIndex {

inline constexpr std::int64_t notIndexed = 0;
inline constexpr std::int64_t indexed = 1;
inline constexpr std::int64_t unreadable = 2;

// Replaces the document's own passages (its thread passages stay) and marks it indexed.
// Runs inside the caller's write transaction and opens none; a failure is thrown and the
// caller rolls back.
void indexPassages(LibraryDatabase& database, const Document& document, std::int64_t key);

// Replaces the thread's passage (none when its note is empty) and marks it indexed. Runs
// inside the caller's write transaction.
void indexPassages(LibraryDatabase& database, const ThreadPassage& thread, std::int64_t documentKey);

// The backfill's steps for one stored item, inside the backfill's transaction for it. An
// unreadable body marks the item unreadable instead of failing.
void indexStoredDocument(LibraryDatabase& database, std::int64_t key);
void indexStoredThread(LibraryDatabase& database, const std::string& id, std::int64_t documentKey,
                       std::string_view body, const ThreadReader& readThread);

// Indexes up to `limit` unindexed items, documents first (lowest key first), then threads
// (by id), each in its own immediate transaction, and returns the progress. A negative limit
// is no limit. A failure rolls back only the current item and is thrown; items committed
// before stay. Without a thread reader, threads are left for later.
PassageIndexProgress backfillPassages(LibraryDatabase& database, std::int64_t limit,
                                      const ThreadReader& readThread = {});
PassageIndexProgress passageProgress(LibraryDatabase& database);
// Empties the index and marks every document and thread not indexed, in one transaction.
void resetPassages(LibraryDatabase& database);

// The same, run on the store's queue.
PassageIndexProgress backfillPassages(LibraryStore& store, std::int64_t limit, const ThreadReader& readThread = {});

// Indexes every document and margin thread not indexed yet (after a migration that emptied the
// index, a reset, or a run stopped part way), `budget` items to a turn of the store's queue so
// that other operations go between the turns. `progress` hears the counts after each turn and
// may return false to stop there. Returns the last counts.
PassageIndexProgress backfillAll(LibraryStore& store, std::int64_t budget,
                                 const std::function<bool(const PassageIndexProgress&)>& progress = {});
PassageIndexProgress passageProgress(LibraryStore& store);
void resetPassages(LibraryStore& store);

}  // namespace PassageIndex
}  // namespace nivlet
