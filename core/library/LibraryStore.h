#pragma once

#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "library/ImportItem.h"
#include "library/ImageAssets.h"
#include "library/LibraryBackups.h"
#include "library/LibraryDatabase.h"
#include "library/LibraryStoreError.h"
#include "platform/Date.h"
#include "platform/SerialQueue.h"

namespace nivlet {

struct BlockProposal;
struct Document;
struct ForgetCounts;
struct ForgetReport;
struct MarginThread;
struct ReadingPlan;
namespace MemoryForget {
struct Scope;
}
namespace ForgetPending {
struct Owed;
}

// The one object through which the library is reached. Every operation runs on the
// store's serial queue, one at a time, opening (and migrating) the database lazily on the
// first; a failed migration is kept and reported again until a restore.
//
// An operation is a method that calls `withDatabase` exactly once with a body doing all
// its database work through the LibraryDatabase it is handed: changes inside one
// `write`, reads inside `read`, SQL only with bound values. A body never calls a store
// operation (that re-enters the queue and is refused).
class LibraryStore {
public:
    // The folder that holds library.sqlite, for the constructor that takes a folder.
    struct Directory {
        std::filesystem::path path;
    };

    static constexpr std::string_view databaseName = "library.sqlite";

    // The store for the database file at `databasePath`; opens nothing.
    explicit LibraryStore(std::filesystem::path databasePath, Clock now = systemNow,
                          LibraryDatabase::Migrations migrations = LibraryDatabase::migrations());
    // The store for `directory` + "library.sqlite".
    explicit LibraryStore(const Directory& directory, Clock now = systemNow);
    // The store for the library in the support folder.
    LibraryStore();
    // The support folder + "library.sqlite"; a refused support-folder override is fatal.
    static std::filesystem::path defaultDatabasePath();
    ~LibraryStore();
    LibraryStore(const LibraryStore&) = delete;
    LibraryStore& operator=(const LibraryStore&) = delete;

    const std::filesystem::path& databasePath() const { return databasePath_; }
    // The queue's label: the release bundle identifier + ".library", in every build.
    static std::string queueLabel();

    // Runs `body(database, args...)` on the queue through the lazy opener; the caller waits.
    template <class Body, class... Args>
    auto withDatabase(Body&& body, Args&&... args) -> std::invoke_result_t<Body&, LibraryDatabase&, Args&...> {
        return queue_.sync([&]() -> decltype(auto) {
            return withOpenDatabase([&](LibraryDatabase& database) -> decltype(auto) {
                return body(database, args...);
            });
        });
    }

    // The lazy opener; only on the queue (from a body of `withDatabase` or the store's own
    // operations).
    template <class Body>
    auto withOpenDatabase(Body&& body) -> std::invoke_result_t<Body&, LibraryDatabase&> {
        if (!queue_.isCurrent()) throw std::logic_error("the library is opened only on its queue");
        if (database_) return body(*database_);
        // A kept migration failure is thrown as it was, outside the mapping of opening errors.
        if (migrationFailure_) std::rethrow_exception(migrationFailure_);
        try {
            openDatabase();
            return body(*database_);
        } catch (...) {
            failOpening(std::current_exception());
        }
    }

    // Runs `work(store)` on a new thread; the store's operations it calls wait there.
    template <class Work>
    auto off(Work work) -> std::future<std::invoke_result_t<Work&, LibraryStore&>> {
        return std::async(std::launch::async, [this, work = std::move(work)]() mutable { return work(*this); });
    }

    // Opens and migrates now, reporting any opening error.
    void open();

    // Documents (library/LibraryDocuments.cpp).

    // Saves an entry in one transaction: only its row when the document is unchanged since
    // it was last written or loaded, else in full (body, full-text row, passages). A document
    // in no project is filed into `project`, else the fallback project.
    void save(const LibraryEntry& entry, const std::optional<UUID>& project = std::nullopt);
    // As above, for a caller done with the entry: the store keeps its document without a copy.
    void save(LibraryEntry&& entry, const std::optional<UUID>& project = std::nullopt);
    // The whole library, most recent first.
    std::vector<LibrarySummary> summaries();
    std::optional<LibrarySummary> summary(const UUID& id);
    // Absent for an unknown id; LibraryStoreError::unreadableDocument for a body that cannot
    // be read.
    std::optional<LibraryEntry> loadEntry(const UUID& id);
    // The most recent document with these blocks (`blocksHash(document)`).
    std::optional<LibraryEntry> entry(const std::string& blocksHash);
    // Deletes a document with everything that belongs to it, its image copies too (on the
    // caller's thread, once the database has let it go); an unknown id is no error.
    void deleteDocument(const UUID& id);
    // Full-text search of titles (weighing ten times) and text, best first.
    std::vector<UUID> search(std::string_view text);

    // The bulk-import queue in `import_items` (library/ImportItems.cpp).

    // Queues the files not already waiting (by standardized path), replacing a finished row
    // of the same file; returns how many were queued.
    std::int64_t enqueueImports(const std::vector<std::filesystem::path>& files, Date at);
    // The oldest pending item. A pending row that cannot be read as an item is failed on the
    // way (each such row in its own statement), so it never blocks the rows behind it.
    std::optional<ImportItem> nextImport();
    void beginImport(std::int64_t id);
    // Stores the item's state, detail and document and clears its in-hand mark.
    void finishImport(const ImportItem& item);
    void releaseImports();
    void failImportsInHand(const std::string& detail);
    // Every item that reads as one, oldest first.
    std::vector<ImportItem> importItems();
    // True stops every pending item, false resumes every stopped one.
    void setImportsStopped(bool stopped);
    void clearImports();
    // The id of the document with these blocks opened (else created) most recently.
    std::optional<UUID> documentID(const std::string& blocksHash);

    // Highlights (library/LibraryHighlights.cpp); see LibraryDatabase.

    HighlightOutcome addHighlight(const Highlight& highlight);
    std::vector<Highlight> highlights(const std::optional<UUID>& document);
    std::optional<Highlight> highlight(const UUID& id);
    std::optional<Highlight> reword(const UUID& id, const std::string& wording, Date at);
    std::optional<Highlight> setWhy(const UUID& id, const std::optional<std::string>& note);
    std::optional<Highlight> setColour(const UUID& id, HighlightColour colour);
    void removeHighlight(const UUID& id);
    void forgetHighlights(const UUID& document);

    // Read tracking (library/LibraryReads.cpp); see LibraryDatabase.

    void noteOpened(const UUID& id, Date at);
    void record(const UUID& id, const ReadProgress& progress, const std::vector<IndexSpan>& sections);
    void markRead(const UUID& id, const std::optional<IndexSpan>& section, const std::vector<IndexSpan>& sections,
                  Date at);
    void clearRead(const UUID& id);
    std::vector<SectionRead> sectionReads(const UUID& id);

    // Projects, pages, folders and linked folders (library/LibraryProjects.cpp,
    // library/LibraryFolders.cpp); see LibraryDatabase. They throw ProjectError for a broken
    // rule of nesting or membership and change nothing then.

    std::vector<Project> projects();
    Project createProject(const std::string& name, std::int64_t dot, Date at);
    void renameProject(const UUID& id, const std::string& name);
    // Then sweeps the image copies no document needs any more.
    void deleteProject(const UUID& id, const std::optional<UUID>& movingTo);
    void moveDocument(const UUID& document, const UUID& project, const std::optional<UUID>& folder);
    ProjectPage addPage(const UUID& document, const UUID& project, const std::optional<UUID>& parent, Date at);
    // Saves a page, files it as a page of `project` and moves it into `folder` (none: the
    // project's top level), all in one transaction: when any step fails nothing is kept.
    void savePage(const LibraryEntry& entry, const UUID& project, const std::optional<UUID>& folder, Date at);
    void movePage(const UUID& page, const std::optional<UUID>& parent);
    ProjectFolder createFolder(const std::string& name, const UUID& project, const std::optional<UUID>& parent,
                               Date at);
    void renameFolder(const UUID& id, const std::string& name);
    void deleteFolder(const UUID& id);
    void moveFolder(const UUID& id, const UUID& project, const std::optional<UUID>& parent);
    ProjectSource addFolder(const FolderSource& folder, const UUID& project, Date at);
    void updateFolder(const UUID& source, const FolderSource& folder);
    void repointFolderHighlights(const std::string& from, const std::string& to);
    void removeSource(const UUID& source);

    // Margin threads (library/LibraryMarginThreads.cpp): one row per thread, its JSON body
    // beside its document, its note indexed for search in the same transaction as every write.

    // Absent for an unknown id or a body that does not read.
    std::optional<MarginThread> marginThread(const UUID& id);
    // The document's threads, oldest first; bodies that do not read are left out.
    std::vector<MarginThread> marginThreads(const UUID& document);
    // Inserts or replaces the thread's body (a thread saved again keeps its first row date)
    // and re-indexes its note. Throws MarginThreadError::documentGone, storing nothing, when
    // the thread's document is not in the library.
    void saveMarginThread(const MarginThread& thread);
    // An unknown id is no error.
    void removeMarginThread(const UUID& id);
    // Moves the anchors of the document's highlights and threads onto `plan`, the plan of its
    // current blocks, and re-indexes each moved thread's note; all or nothing. An anchor whose
    // words are gone keeps its old place.
    void settleAnchors(const UUID& document, const ReadingPlan& plan);
    // The document's threads of kind note, oldest first.
    std::vector<MarginThread> readerNotes(const UUID& document);

    // Edit proposals kept as margin threads beside their block's words
    // (library/LibraryProposals.cpp).

    // Saves one `change` thread per pending proposal whose block (for an insert, the block it
    // goes after) has words in `document`'s reading plan, all in one transaction; `asked` is
    // the request the proposals answer, kept in each proposal that names none. Returns how
    // many were placed.
    std::int64_t placeProposals(const std::vector<BlockProposal>& proposals, const std::string& asked,
                                const Document& document);
    // The document's pending proposals, in the order of their threads.
    std::vector<BlockProposal> pendingProposals(const UUID& document);
    // Applies a pending proposal to its document and saves the document and the proposal's
    // thread in one transaction; returns the accepted proposal. Throws MarginThreadError when
    // the proposal is unknown, already decided or no longer stands, changing nothing.
    BlockProposal acceptProposal(const UUID& proposal, Date at);
    // Marks a pending proposal rejected; the document is not touched.
    BlockProposal rejectProposal(const UUID& proposal, Date at);

    // Backups of this library (the folder beside the database), on the store's clock.
    LibraryBackups backups() const;
    // A dated copy of the open database, made on the queue under the backups lock.
    LibraryBackup backUp();
    // Removes leftovers of interrupted backups and restores, then prunes old backups, on
    // the caller's thread; never throws and never waits for the queue (the image copies are
    // swept by `sweepAssets`, which does). Prunes only while the live library opens and
    // passes its quick check: false, with no backup removed, when it does not.
    [[nodiscard]] bool tidyBackups();
    // Image copies (library/ImageAssets.h): the "Assets" folder beside the database.
    ImageAssets assets() const;
    // Removes the image folders of documents that are not in the library (and were not
    // changed in the last day, so a document whose images were just taken but which is not
    // saved yet keeps them). Reads the library on the queue and removes on the caller's
    // thread; never fails, and a library that cannot be read removes nothing.
    void sweepAssets();

    // Closes the library and puts `backup` in its place; the next operation opens whatever
    // file is then in place. A forget still owed to the backups is finished first. Returns
    // the folder inside Backups that holds the replaced files.
    std::filesystem::path restore(const LibraryBackup& backup);

    // Forgetting (library/LibraryForget.cpp): what is forgotten leaves the library, its
    // full-text indexes, its free pages and log, its image copies and every backup. Each
    // returns the backups that could not be scrubbed and were deleted instead. A failure
    // before the erase commits changes nothing; a compaction that fails after it still
    // scrubs the backups, stays owed (finished at the next opening) and is thrown.

    ForgetReport forgetIdea(const UUID& highlight);
    // The document with every research page relying on it, their highlights, the highlights
    // citing them and their margin threads; threads on other documents lose their citations.
    ForgetReport forgetDocument(const UUID& document);
    // A linked folder by its path (compared as the system opens it) and the locations of the
    // given project_sources rows, with the pages written from them, the highlights made in
    // them and the margin threads citing their files.
    ForgetReport forgetSource(const std::string& location, const std::vector<UUID>& rows);
    // Every highlight whose document is no longer in the library, in one erase.
    ForgetReport forgetRemovedDocumentsIdeas();
    // The scopes in one erase, one compaction and one scrub of each backup.
    ForgetReport forget(const std::vector<MemoryForget::Scope>& scopes);
    // Empties the library and removes every backup, the Runs folder and the image copies.
    void forgetAll();
    // Removes leftovers of interrupted backup work; never fails.
    void sweepLeftovers();
    // Finishes forgets still owed and reports backups deleted since the last report; run it
    // before listing backups.
    ForgetReport finishForgets();

    // What forgetting would take along, counted exactly as the forget removes it.
    ForgetCounts forgetCounts(const UUID& document);
    ForgetCounts forgetCounts(const std::string& location, const std::vector<UUID>& rows = {});
    // Everything in the library: every research page, highlight and margin thread.
    ForgetCounts forgetAllCounts();

private:
    ForgetReport scrubOwed(const ForgetPending::Owed& owed);
    void closeOwed(LibraryDatabase& database, const ForgetPending::Owed& owed, bool compact);
    void finishOwedOnQueue(LibraryDatabase& database);

    void openDatabase();
    [[noreturn]] void failOpening(std::exception_ptr error);

    std::filesystem::path databasePath_;
    SerialQueue queue_;
    std::unique_ptr<LibraryDatabase> database_;
    std::exception_ptr migrationFailure_;
    std::mutex backupsLock_;
    // Backups deleted by a forget finished when the library opened, not yet reported; guarded
    // by `backupsLock_`.
    std::vector<std::filesystem::path> unreportedDeletions_;
    Clock now_;
    LibraryDatabase::Migrations migrations_;
};

}  // namespace nivlet
