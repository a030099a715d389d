#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "library/Highlight.h"
#include "library/LibraryEntry.h"
#include "library/Project.h"
#include "library/ReadState.h"
#include "library/LibrarySummary.h"
#include "library/SQLiteDatabase.h"
#include "model/BlockCounts.h"
#include "platform/Date.h"
#include "platform/Error.h"

namespace nivlet {

class LibraryBackups;
struct DocumentBody;

// The open library: one connection on library.sqlite, brought to the current schema when
// it opens. Used only on the store's serial queue.
class LibraryDatabase {
public:
    using Migration = std::function<void(SQLiteDatabase&)>;
    using Migrations = std::vector<Migration>;

    // An error that stopped opening while backing up or migrating; the store keeps
    // `underlying` and reports it again on every operation.
    class MigrationFailed : public Error {
    public:
        explicit MigrationFailed(std::exception_ptr underlying);
        std::exception_ptr underlying;
    };

    static constexpr std::int64_t supportedVersion = 30;

    // The 30 numbered steps; step N (1-based) takes a library from version N − 1 to N.
    static const Migrations& migrations();

    // Creates the library folder (private to the user), opens the connection, refuses a
    // newer file untouched, sets the connection's options, backs up an older library under
    // `backupsLock` (when given) and migrates it with `steps`.
    explicit LibraryDatabase(const std::filesystem::path& path, Clock now = systemNow,
                             const Migrations& steps = migrations(), std::mutex* backupsLock = nullptr);
    ~LibraryDatabase();
    LibraryDatabase(const LibraryDatabase&) = delete;
    LibraryDatabase& operator=(const LibraryDatabase&) = delete;

    // Runs the missing steps, each in its own immediate transaction, after a backup of a
    // library that has data (version above 0). The backup is made under `backupsLock` so
    // that tidying the Backups folder cannot remove the copy while it is written.
    static void migrate(SQLiteDatabase& connection, const LibraryBackups* backups,
                        const Migrations& steps = migrations(), std::mutex* backupsLock = nullptr);

    SQLiteDatabase& connection() { return connection_; }
    // For a library found damaged once open: closing then neither optimises nor folds the
    // log into the file.
    void leaveUntouched();
    bool isMigrated() const { return isMigrated_; }

    // What the database last wrote or loaded for one document, so that a save that changes
    // only the reader's place can skip the full write. Trusted only while `revision` still
    // matches the row. The document itself is kept and compared exactly: a fingerprint that
    // matched by accident (or left a field out) would silently skip writing a changed
    // document.
    struct Known {
        std::int64_t revision = 0;
        std::shared_ptr<const Document> document;
        std::int64_t position = 0;
        bool finished = false;
        std::int64_t wordsRead = 0;
        std::optional<BlockCounts> counts;  // kept once computed
        std::size_t weight = 0;             // the length of `document` as JSON
        // The stored body's bytes in brief, so that a load whose body row still holds exactly
        // those bytes takes `document` instead of decoding it again: an agent reads a long
        // document a page at a time, each page a load.
        std::size_t bodyDigest = 0;
    };

    // Records are dropped, least recently saved or loaded first, while the documents they
    // keep weigh more than this many bytes of JSON together; the most recent one always
    // stays. A document loaded from a body heavier than the whole budget is handed to the
    // caller and not kept: keeping it would hold it twice. A dropped document's next save is
    // a full write, so the bound costs time, never correctness.
    std::size_t knownBudget = std::size_t{32} << 20;

    struct WordsRead {
        std::int64_t wordsRead = 0;
        std::optional<BlockCounts> counts;
    };
    // The words read of an entry about to be saved, reusing what `known` holds: nothing is
    // counted while the place and finished state stay; otherwise one pass over the counts.
    static WordsRead wordsRead(const LibraryEntry& entry, const Known& known);

    // The cache record of a document; absent when none is held.
    const Known* known(const UUID& id) const;
    // Empties the cache (before a forget deletes rows behind it).
    void clearKnown();

    // Documents (library/LibraryDocuments.cpp). Each runs on the store's queue only.

    // The whole save in one write transaction: the entry, then its filing into `project`
    // (else the fallback project) when it is in none, then `alsoWrite` when given. A failure
    // leaves the database as it was and drops the document's cache record.
    void save(const LibraryEntry& entry, const std::optional<UUID>& project,
              const std::function<void()>& alsoWrite = {});
    // As above, the cache taking the entry's document itself instead of a copy: a caller done
    // with the entry does not hold the document twice.
    void save(LibraryEntry&& entry, const std::optional<UUID>& project, const std::function<void()>& alsoWrite = {});
    // Writes the entry, progress only or in full, inside the caller's transaction; returns
    // the new cache record, which after a full write holds no document yet.
    Known storeEntry(const LibraryEntry& entry);
    // The full write of one document inside the caller's transaction; returns its key.
    std::int64_t writeDocument(const LibraryEntry& entry, const DocumentBody& body, std::int64_t wordsRead,
                               std::optional<std::int64_t> key);
    // Files a document that is in no project; a document already filed stays where it is.
    void addDocument(std::int64_t key, const std::optional<UUID>& project, Date at);
    // The oldest project (ties by id) other than `excluding`; a new project "Reading" made
    // at `now` when there is none.
    std::int64_t fallbackProject(std::optional<std::int64_t> excluding);
    static std::int64_t fallbackProject(SQLiteDatabase& connection, std::optional<std::int64_t> excluding, Date now);

    // The whole library, last opened (else created) first, ties by id.
    std::vector<LibrarySummary> summaries();
    std::optional<LibrarySummary> summary(const UUID& id);
    // Throws LibraryStoreError::unreadableDocument when the stored body cannot be read.
    std::optional<LibraryEntry> loadEntry(const UUID& id);
    // The document with these blocks opened (else created) most recently, ties by id.
    std::optional<UUID> documentID(const std::string& blocksHash);
    std::optional<LibraryEntry> entry(const std::string& blocksHash);
    void deleteDocument(const UUID& id);
    // Documents whose title or text match what the reader typed, best first.
    std::vector<UUID> search(std::string_view text);

    // Highlights (library/LibraryHighlights.cpp), each in its own transaction.

    // Stores a highlight unless one of the same document overlaps it (then that one is the
    // answer), filed under its document's project, else the project it names, else the
    // fallback project.
    HighlightOutcome addHighlight(const Highlight& highlight);
    // The highlights of one document, or of the whole library; newest first, ties by id.
    std::vector<Highlight> highlights(const std::optional<UUID>& document);
    std::optional<Highlight> highlight(const UUID& id);
    // New wording, trimmed; the first wording is kept in `original`. Blank or unchanged
    // wording writes nothing. Absent when there is no such highlight.
    std::optional<Highlight> reword(const UUID& id, const std::string& wording, Date at);
    // The note's one-line form; a blank note clears it.
    std::optional<Highlight> setWhy(const UUID& id, const std::optional<std::string>& note);
    std::optional<Highlight> setColour(const UUID& id, HighlightColour colour);
    void removeHighlight(const UUID& id);
    // Removes the document's highlights, whether or not it is still in the library.
    void forgetHighlights(const UUID& document);

    // Read tracking (library/LibraryReads.cpp). An unknown document changes nothing.

    std::optional<std::int64_t> findDocumentKey(const UUID& id);
    void noteOpened(const UUID& id, Date at);
    // Adds a progress report to its section's reading and updates the document's dates;
    // `sections` are the token ranges of all the document's sections.
    void record(const UUID& id, const ReadProgress& progress, const std::vector<IndexSpan>& sections);
    // Marks one section read, or, without one, every section and the document itself.
    void markRead(const UUID& id, const std::optional<IndexSpan>& section, const std::vector<IndexSpan>& sections,
                  Date at);
    // Forgets the sections' reading and the opened, skimmed, read and last-seen dates.
    void clearRead(const UUID& id);
    // The document's section reads by first token; joins a transaction already open.
    std::vector<SectionRead> sectionReads(const UUID& id);
    std::vector<SectionRead> sectionReads(std::int64_t key);

    // Projects, their pages and documents (library/LibraryProjects.cpp) and their folders and
    // linked folders (library/LibraryFolders.cpp). Each change is one write transaction whose
    // checks of the nesting and membership rules all run before its first change; a broken
    // rule is a ProjectError. An id that names nothing to rename, update or remove is no error.

    std::vector<Project> projects();
    // A blank name (once trimmed) makes a project "Untitled".
    Project createProject(const std::string& name, std::int64_t dot, Date at);
    void renameProject(const UUID& id, const std::string& name);
    // Its documents (loose, pages still under their parents) and highlights go to `target`,
    // else, when it holds documents, to the fallback project; its folders and linked folders
    // go with it.
    void deleteProject(const UUID& id, const std::optional<UUID>& target);
    // Files a document loose or as a top-level page into the folder (or top level) of a
    // project; its child pages and all their highlights follow.
    void moveDocument(const UUID& document, const UUID& project, const std::optional<UUID>& folder);
    // Files a document as a page of `project`, under `parent` (a top-level page of it) when
    // given. A document already a page there is returned as it is.
    ProjectPage addPage(const UUID& document, const UUID& project, const std::optional<UUID>& parent, Date at);
    void movePage(const UUID& page, const std::optional<UUID>& parent);
    // A blank name makes a folder "Untitled folder".
    ProjectFolder createFolder(const std::string& name, const UUID& project, const std::optional<UUID>& parent,
                               Date at);
    void renameFolder(const UUID& id, const std::string& name);
    // What the folder holds, subfolders and documents, moves one level up.
    void deleteFolder(const UUID& id);
    // Moves a folder with everything below it, within its project or into another.
    void moveFolder(const UUID& id, const UUID& project, const std::optional<UUID>& parent);
    // Links a folder; a path already linked to the project gives that source back unchanged.
    ProjectSource addFolder(const FolderSource& folder, const UUID& project, Date at);
    void updateFolder(const UUID& source, const FolderSource& folder);
    // Highlights made in a linked folder that moved on disk follow it to its new path.
    void repointFolderHighlights(const std::string& from, const std::string& to);
    void removeSource(const UUID& source);

    // Lookups of the project operations, inside the caller's transaction.

    std::int64_t projectKey(const UUID& project);                               // ProjectError::noProject
    std::int64_t documentKey(const UUID& document);                             // ProjectError::noDocument
    std::optional<std::int64_t> folderProjectKey(const std::optional<UUID>& folder);  // ProjectError::noFolder
    // The folder (id text) of a page that may take a child page in the project: noPage when
    // it is no page of the project, nestsTooDeep when it is a child page itself.
    std::optional<std::string> pageParentFolder(const UUID& parent, std::int64_t projectKey);
    std::optional<ProjectPage> page(const std::string& id);
    // Folder rows from the folder up, the folder included; never past `chainGuard`, so a
    // loop of parents (damaged data) reads as too deep.
    std::int64_t folderDepth(const UUID& folder);
    // The id texts of the folder and every folder below it.
    std::unordered_set<std::string> folderSubtree(const UUID& folder);
    // Levels from the folder down to its deepest descendant, each folder counted once and
    // never past `chainGuard`.
    std::int64_t folderHeight(const UUID& folder);
    static constexpr std::int64_t chainGuard = 65;

    // Runs `body` in one immediate write transaction; rolls back when it throws. Inside a
    // write already open the body joins it, so several changes can be made all or nothing:
    // the outer write commits or rolls back the whole.
    template <class Body>
    auto write(Body&& body) -> std::invoke_result_t<Body&> {
        if (writing_) return body();
        connection_.execute("BEGIN IMMEDIATE");
        writing_ = true;
        struct Closed {
            bool& writing;
            ~Closed() { writing = false; }
        } closed{writing_};
        return finishTransaction(body);
    }

    // Runs `body` in a deferred read transaction, or inside the one already open (so a read
    // inside a write sees the write's changes).
    template <class Body>
    auto read(Body&& body) -> std::invoke_result_t<Body&> {
        if (connection_.inTransaction()) return body();
        connection_.execute("BEGIN DEFERRED");
        return finishTransaction(body);
    }

private:
    template <class Body>
    auto finishTransaction(Body& body) -> std::invoke_result_t<Body&> {
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
                body();
                connection_.execute("COMMIT");
            } else {
                auto result = body();
                connection_.execute("COMMIT");
                return result;
            }
        } catch (...) {
            rollbackQuietly(connection_);
            throw;
        }
    }

    static void rollbackQuietly(SQLiteDatabase& connection);
    // Throws SQLITE_CORRUPT, without writing, for a library that is damaged: an impossible
    // version number, tables that do not fit it, a failed check of a file not yet in
    // write-ahead-log mode, or an empty file where dated copies say a library was.
    void refuseDamage(const std::filesystem::path& path, std::int64_t version);
    // Makes the library folder and, for a new library, an empty private file; returns `path`.
    // Sets `madeNew` when the file was made here, empty.
    static const std::filesystem::path& preparedLocation(const std::filesystem::path& path, bool& madeNew);

    std::optional<std::pair<std::int64_t, std::int64_t>> keyAndRevision(const UUID& id);
    void saveSectionRead(const SectionRead& section, std::int64_t key);
    // Sets the document's opened and last-seen dates, and its skimmed and read dates once its
    // sections say so (dates already set stay).
    void updateDocumentRead(std::int64_t key, const std::vector<IndexSpan>& sections, Date at);

    bool isNewFile_ = false;  // set while the connection is made, so declared before it
    SQLiteDatabase connection_;
    Clock now_;
    // The cache, with its order of use (most recent first) and the weight it holds.
    struct KnownSlot {
        Known record;
        std::list<UUID>::iterator place;
    };
    void remember(const UUID& id, Known record);
    // The save of either overload; `kept` gives the document the record holds after a full write.
    void saveKeeping(const LibraryEntry& entry, const std::optional<UUID>& project,
                     const std::function<void()>& alsoWrite, const std::function<std::shared_ptr<const Document>()>& kept);
    void forget(const UUID& id);
    std::unordered_map<UUID, KnownSlot> known_;
    std::list<UUID> knownOrder_;
    std::size_t knownWeight_ = 0;
    bool isMigrated_ = false;
    bool writing_ = false;  // a write transaction is open
};

}  // namespace nivlet
