#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "library/Forgetting.h"

namespace nivlet {

class SQLiteDatabase;

// Forgets the live library has made but whose compaction or backup scrub is still owed. Each
// is recorded in the transaction that erases its rows, so a crash, a kill or a failed
// compaction between the erase and the scrub cannot leave a backup holding what was
// forgotten: whatever is owed is finished when the library next opens, and before a restore
// or a listing of backups. A record goes only when every backup has been scrubbed and the
// live file compacted.
namespace ForgetPending {

struct Owed {
    std::vector<std::int64_t> records;
    std::vector<MemoryForget::Scope> scopes;
    std::set<UUID> documents;  // documents the erases removed, whose image copies go too

    bool empty() const { return records.empty(); }
};

// Inside the erase's transaction: records the scopes and the documents they removed.
void record(SQLiteDatabase& connection, const std::vector<MemoryForget::Scope>& scopes,
            const std::set<UUID>& documents);
// Every forget still owed; none when nothing was ever recorded.
Owed owed(SQLiteDatabase& connection);
// Drops the records of forgets now finished, in one transaction.
void clear(SQLiteDatabase& connection, const std::vector<std::int64_t>& records);

}  // namespace ForgetPending
}  // namespace nivlet
