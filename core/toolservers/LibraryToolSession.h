#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "toolservers/LibraryToolProtocol.h"
#include "library/PassageRecords.h"
#include "library/Project.h"
#include "model/BlockProposal.h"
#include "model/Document.h"
#include "platform/Calendar.h"
#include "platform/Date.h"
#include "platform/Error.h"

namespace nivlet {

class FolderShelf;
class LibraryStore;
struct LibrarySummary;

// The tools one model call may use while it answers: library search and reading, the
// project's linked folders, and edits of a document being updated. It keeps a ledger of every
// passage shown, numbered "p1", "p2", … so that the model can cite them and the caller can
// resolve the numbers afterwards; it counts calls against a limit and collects proposals.
// Any number of calls may run at once; one lock guards the session's state and is never held
// while the library or a folder is read.
class LibraryToolSession : public LibraryToolProtocol::Served {
public:
    using Tool = LibraryToolProtocol::Tool;
    using Outcome = LibraryToolProtocol::Outcome;

    // Which documents the library tools serve.
    struct Scope {
        struct Document {  // the one being read: search looks there unless asked to look everywhere
            UUID id;
            bool operator==(const Document&) const = default;
        };
        struct Documents {  // a chosen set: search and list_documents keep to it
            std::set<UUID> ids;
            bool operator==(const Documents&) const = default;
        };
        struct Library {
            bool operator==(const Library&) const = default;
        };
        std::variant<Document, Documents, Library> value = Library{};
        bool operator==(const Scope&) const = default;

        static Scope document(const UUID& id) { return {Document{id}}; }
        static Scope documents(std::set<UUID> ids) { return {Documents{std::move(ids)}}; }
        static Scope library() { return {Library{}}; }
    };

    // A refusal or a bad argument; its message becomes the tool's result text.
    class Failure : public Error {
    public:
        using Error::Error;
    };

    static constexpr std::int64_t defaultCallLimit = 12;
    static constexpr std::int64_t defaultPassageLimit = 60;
    static constexpr std::size_t passageCharacters = 2'000;
    static constexpr std::size_t shownHits = 8;
    static constexpr std::int64_t scopedSearchLimit = 80;
    static constexpr std::int64_t librarySearchLimit = 16;
    static constexpr std::size_t listedDocuments = 40;
    static constexpr std::size_t listedFiles = 60;
    static constexpr std::int64_t blocksPerRead = 40;
    static constexpr std::size_t maxProposals = 20;

    // `folders` are the project's linked folders; without any the session offers no folder
    // tools. The clock and calendar date what the tools show.
    LibraryToolSession(LibraryStore& store, Scope scope, bool confirmed, const std::vector<FolderSource>& folders,
                       Clock now = systemNow, Calendar calendar = Calendar::current());
    ~LibraryToolSession() override;
    LibraryToolSession(const LibraryToolSession&) = delete;
    LibraryToolSession& operator=(const LibraryToolSession&) = delete;

    // The reply to one POSTed body; nothing for a notification. Never throws.
    std::optional<std::string> handle(std::string_view body);
    // The tools offered now: folder tools, edit tools while a document is being updated,
    // then the library tools.
    std::vector<Tool> tools() override;
    // Runs one tool by name, counted against the call limit. Never throws.
    Outcome call(const std::string& name, const json& arguments) override;

    // Adds the passages a prompt shows to the ledger first, so that they take the first numbers.
    void seed(const std::vector<PassageHit>& hits);
    std::vector<PassageHit> passages() const;
    // Starts an update of `document` for the reader's request: the edit tools appear and the
    // proposals start again.
    void edit(Document document, std::string asked);
    std::vector<BlockProposal> proposals() const;
    bool hasFolders() const { return folders_ != nullptr; }
    std::int64_t filesRead() const;
    std::int64_t searches() const;

    // Why the session stopped being reachable before it was unregistered (the tool server's
    // listener failed and could not be opened again on its port), for the caller to report.
    std::optional<std::string> lost() const;
    void lose(std::string why);

    // Lets another attempt at the same answer make its own calls: those made so far stop counting
    // against the limit.
    void renewCalls();

    // Set before the session is registered.
    std::int64_t callLimit = defaultCallLimit;
    std::int64_t passageLimit = defaultPassageLimit;

    LibraryStore& store() const { return store_; }
    const Scope& scope() const { return scope_; }
    bool confirmed() const { return confirmed_; }
    const std::vector<FolderSource>& folderSources() const { return folderSources_; }
    FolderShelf* folders() const { return folders_.get(); }

private:
    struct Editing {
        Document document;
        std::string asked;
    };

    // Library tools (LibraryToolLibrary.cpp).
    static std::vector<Tool> libraryTools(const Scope& scope);
    std::string search(const json& arguments);
    std::string read(const json& arguments);
    std::string listDocuments(const json& arguments);
    // Folder tools (LibraryToolFolders.cpp).
    std::vector<Tool> folderTools() const;
    std::string searchFiles(const json& arguments);
    std::string readFile(const json& arguments);
    std::string listFiles(const json& arguments);
    PassageHit hit(const FolderLines& lines, const std::string& name, const std::string& text);
    std::int64_t fileID(const FolderLines& lines);
    // Edit tools (LibraryToolEdits.cpp).
    std::vector<Tool> editTools() const;
    std::string readBlocks(const json& arguments);
    std::string proposeEdit(const json& arguments);
    std::optional<Editing> editing() const;

    std::string run(const std::string& name, const json& arguments);

    // The ledger and the texts passages are shown in; the functions marked "locked" run with
    // `lock_` held.
    void addToLedger(const std::vector<PassageHit>& hits);            // locked
    std::optional<std::int64_t> passageNumber(const PassageHit& hit);  // locked
    std::string entry(const PassageHit& hit);                          // locked
    std::string entries(const std::vector<PassageHit>& hits, const std::string& empty);
    std::string withNotes(const std::string& text, const std::vector<PassageHit>& hits);
    std::string documentLine(const LibrarySummary& summary);  // locked
    // The reader's "send anyway" covers what they confirmed: the passages of the held prompt
    // (seeded) and the document, or the chosen documents, asked about. Everything else the
    // tools show keeps withholding credential-like text, so that a passage steering the model
    // cannot reach secrets of other documents or of files the reader never meant to send.
    bool consentedDocument(const UUID& document) const;
    bool consented(const PassageHit& hit) const;  // locked
    // Library text as the model may see it: withheld when it looks like it holds a credential,
    // unless the reader's consent covers it.
    static std::string shown(const std::string& text, bool covered);

    LibraryStore& store_;
    const Scope scope_;
    const bool confirmed_;
    const std::vector<FolderSource> folderSources_;
    const std::unique_ptr<FolderShelf> folders_;
    const Clock now_;
    const Calendar calendar_;

    mutable std::mutex lock_;
    std::vector<PassageHit> ledger_;
    std::vector<PassageHit> seeded_;
    std::vector<UUID> documents_;
    std::int64_t calls_ = 0;
    std::int64_t withheld_ = 0;
    std::map<std::tuple<std::string, std::string, std::int64_t, std::int64_t>, std::int64_t> fileIDs_;
    std::int64_t nextFileID_ = -1;  // file passages count down from here
    std::int64_t files_ = 0;
    std::set<UUID> notesShown_;
    std::optional<Editing> editing_;
    std::vector<BlockProposal> proposed_;
    std::set<std::string> proposedIDs_;
    std::optional<std::string> lost_;
};

}  // namespace nivlet
