// The store's forget operations: the erase on the live library (on the queue), then the image
// copies and the backups (on the caller's thread, under the backups lock), then the record of
// the owed work is dropped. What a crash interrupts is finished at the next opening.

#include <system_error>

#include "library/ForgetPending.h"
#include "library/Forgetting.h"
#include "library/LibraryStore.h"
#include "library/MarginThreadRows.h"
#include "library/PassageIndex.h"
#include "platform/FolderNames.h"

namespace nivlet {

namespace {

using MemoryForget::Scope;

ForgetCounts countsOf(LibraryStore& store, const Scope& scope) {
    return store.withDatabase([&](LibraryDatabase& database) {
        return database.read([&] { return MemoryForget::counts(scope, database.connection()); });
    });
}

// What the erase on the live library left owed, and whether its compaction is still owed.
struct Erased {
    ForgetPending::Owed owed;
    bool compacted = false;
};

}  // namespace

ForgetReport LibraryStore::forgetIdea(const UUID& highlight) { return forget({Scope::idea(highlight)}); }

ForgetReport LibraryStore::forgetDocument(const UUID& document) { return forget({Scope::document(document)}); }

ForgetReport LibraryStore::forgetSource(const std::string& location, const std::vector<UUID>& rows) {
    return forget({Scope::source(location, rows)});
}

ForgetReport LibraryStore::forgetRemovedDocumentsIdeas() {
    std::vector<Scope> scopes;
    for (const Highlight& highlight : highlights(std::nullopt))
        if (!highlight.documentInLibrary) scopes.push_back(Scope::idea(highlight.id));
    if (scopes.empty()) return {};
    return forget(scopes);
}

ForgetReport LibraryStore::forget(const std::vector<Scope>& scopes) {
    const Erased erased = withDatabase([&](LibraryDatabase& database) {
        database.clearKnown();
        MemoryForget::EraseHooks hooks;
        hooks.reindexThread = [&](const MarginThread& thread, std::int64_t documentKey) {
            PassageIndex::indexPassages(database, MarginThreadRows::passage(thread), documentKey);
        };
        hooks.beforeCommit = [&](const MemoryForget::Plan& plan) {
            ForgetPending::record(database.connection(), scopes, plan.documents);
        };
        MemoryForget::erase(scopes, database.connection(), hooks);
        Erased result;
        try {
            MemoryForget::compact(database.connection());
            result.compacted = true;
        } catch (const Error&) {
            // Owed: the backups are scrubbed all the same and the compaction tried again below.
        }
        result.owed = ForgetPending::owed(database.connection());
        return result;
    });
    ForgetReport report = scrubOwed(erased.owed);
    sweepAssets();
    try {
        withDatabase([&](LibraryDatabase& database) { closeOwed(database, erased.owed, !erased.compacted); });
    } catch (...) {
        // The deletions are reported with the next finished forget.
        std::lock_guard lock(backupsLock_);
        unreportedDeletions_.insert(unreportedDeletions_.end(), report.deletedBackups.begin(),
                                    report.deletedBackups.end());
        throw;
    }
    return report;
}

ForgetReport LibraryStore::scrubOwed(const ForgetPending::Owed& owed) {
    // Named folders go at once; the sweep leaves folders younger than a day to saves on their way.
    for (const UUID& document : owed.documents) assets().remove(document);
    std::lock_guard lock(backupsLock_);
    ForgetReport report;
    if (!owed.scopes.empty()) report = MemoryForget::scrubBackups(owed.scopes, backups());
    report.deletedBackups.insert(report.deletedBackups.begin(), unreportedDeletions_.begin(),
                                 unreportedDeletions_.end());
    unreportedDeletions_.clear();
    return report;
}

void LibraryStore::closeOwed(LibraryDatabase& database, const ForgetPending::Owed& owed, bool compact) {
    if (owed.empty()) return;
    SQLiteDatabase& connection = database.connection();
    if (compact) MemoryForget::compact(connection);
    ForgetPending::clear(connection, owed.records);
    try {
        MemoryForget::truncateLog(connection);
    } catch (const Error&) {
        // The log then holds only the cleared record, no forgotten text; the next checkpoint takes it.
    }
}

void LibraryStore::finishOwedOnQueue(LibraryDatabase& database) {
    try {
        const ForgetPending::Owed owed = ForgetPending::owed(database.connection());
        if (owed.empty()) return;
        ForgetReport report = scrubOwed(owed);
        {
            std::lock_guard lock(backupsLock_);
            unreportedDeletions_ = std::move(report.deletedBackups);
        }
        closeOwed(database, owed, true);
    } catch (...) {
        // Still owed: the record stays and the next opening tries again.
    }
}

ForgetReport LibraryStore::finishForgets() {
    // No library file, nothing owed: listing backups must not create a library.
    std::error_code error;
    const bool hasLibrary = std::filesystem::exists(std::filesystem::symlink_status(databasePath_, error));
    ForgetPending::Owed owed;
    if (hasLibrary)
        owed = withDatabase([](LibraryDatabase& database) { return ForgetPending::owed(database.connection()); });
    ForgetReport report = scrubOwed(owed);
    withDatabase([&](LibraryDatabase& database) { closeOwed(database, owed, true); });
    return report;
}

void LibraryStore::forgetAll() {
    withDatabase([](LibraryDatabase& database) {
        database.clearKnown();
        SQLiteDatabase& connection = database.connection();
        database.write([&] {
            for (const char* table : {"margin_threads", "highlights", "import_items", "documents", "projects"})
                connection.run(std::string("DELETE FROM ") + table);
            if (connection.integerValue("SELECT count(*) FROM sqlite_master WHERE name = 'forget_pending'").value_or(0))
                connection.run("DELETE FROM forget_pending");
        });
        MemoryForget::compact(connection);
    });
    {
        std::lock_guard lock(backupsLock_);
        const LibraryBackups folder = backups();
        try {
            folder.removeLeftovers();
        } catch (...) {
        }
        std::error_code error;
        // remove_all removes a symbolic link itself, never what it points at.
        for (const std::string& name : folderNames(folder.folder()))
            std::filesystem::remove_all(folder.folder() / name, error);
        unreportedDeletions_.clear();
    }
    std::error_code ignored;
    std::filesystem::remove_all(databasePath_.parent_path() / "Runs", ignored);
    assets().removeAll();
}

void LibraryStore::sweepLeftovers() {
    try {
        std::lock_guard lock(backupsLock_);
        backups().removeLeftovers();
    } catch (...) {
        // Never fails: what could not be removed stays for the next time.
    }
}

ForgetCounts LibraryStore::forgetCounts(const UUID& document) { return countsOf(*this, Scope::document(document)); }

ForgetCounts LibraryStore::forgetCounts(const std::string& location, const std::vector<UUID>& rows) {
    return countsOf(*this, Scope::source(location, rows));
}

ForgetCounts LibraryStore::forgetAllCounts() {
    return withDatabase([](LibraryDatabase& database) {
        return database.read([&] {
            SQLiteDatabase& connection = database.connection();
            ForgetCounts counts;
            SQLiteDatabase::Rows rows(connection, "SELECT id FROM documents WHERE source_kind = 'research' ORDER BY key");
            while (rows.next())
                if (auto id = UUID::parse(rows.text(0).value_or(""))) counts.pages.push_back(*id);
            counts.ideas = connection.integerValue("SELECT count(*) FROM highlights").value_or(0);
            counts.notes = connection.integerValue("SELECT count(*) FROM margin_threads").value_or(0);
            return counts;
        });
    });
}

}  // namespace nivlet
