#include "toolservers/LibraryToolSession.h"

#include <algorithm>

#include "toolservers/AgentText.h"
#include "platform/Characters.h"
#include "margin/ReaderNotes.h"
#include "library/MarginThread.h"
#include "citations/FolderShelf.h"
#include "citations/SecretScan.h"
#include "library/LibraryStore.h"

namespace nivlet {

namespace {

std::vector<std::string> folderPaths(const std::vector<FolderSource>& folders) {
    std::vector<std::string> paths;
    for (const FolderSource& folder : folders) paths.push_back(folder.path);
    return paths;
}

bool samePassage(const PassageHit& a, const PassageHit& b) {
    return a.id == b.id && a.documentID == b.documentID && a.block == b.block;
}

}  // namespace

LibraryToolSession::LibraryToolSession(LibraryStore& store, Scope scope, bool confirmed,
                                       const std::vector<FolderSource>& folders, Clock now, Calendar calendar)
    : store_(store),
      scope_(std::move(scope)),
      confirmed_(confirmed),
      folderSources_(folders),
      folders_(folders.empty() ? nullptr : std::make_unique<FolderShelf>(folderPaths(folders))),
      now_(std::move(now)),
      calendar_(std::move(calendar)) {}

LibraryToolSession::~LibraryToolSession() = default;

std::optional<std::string> LibraryToolSession::handle(std::string_view body) {
    try {
        return LibraryToolProtocol::handle(body, *this);
    } catch (const std::exception&) {
        return std::string();  // a reply that could not be made is sent empty
    }
}

std::vector<LibraryToolSession::Tool> LibraryToolSession::tools() {
    std::vector<Tool> out = folderTools();
    for (Tool& tool : editTools()) out.push_back(std::move(tool));
    for (Tool& tool : libraryTools(scope_)) out.push_back(std::move(tool));
    return out;
}

void LibraryToolSession::renewCalls() {
    std::lock_guard guard(lock_);
    calls_ = 0;
}

LibraryToolSession::Outcome LibraryToolSession::call(const std::string& name, const json& arguments) {
    std::int64_t count = 0, limit = 0;
    {
        std::lock_guard guard(lock_);
        count = ++calls_;
        limit = callLimit;
    }
    if (count > limit) return {"No more tool calls for this answer. Answer from what you have.", true};
    try {
        return {run(name, arguments), false};
    } catch (const Failure& failure) {
        return {failure.what(), true};
    } catch (const std::exception& error) {
        return {std::string("The library could not be read: ") + error.what(), true};
    }
}

std::string LibraryToolSession::run(const std::string& name, const json& arguments) {
    if (name == "search") return search(arguments);
    if (name == "read") return read(arguments);
    if (name == "list_documents") return listDocuments(arguments);
    if (name == "read_blocks") return readBlocks(arguments);
    if (name == "propose_edit") return proposeEdit(arguments);
    if (name == "search_files") return searchFiles(arguments);
    if (name == "read_file") return readFile(arguments);
    if (name == "list_files") return listFiles(arguments);
    throw Failure("No tool named " + name + ".");
}

void LibraryToolSession::seed(const std::vector<PassageHit>& hits) {
    std::lock_guard guard(lock_);
    addToLedger(hits);
    seeded_.insert(seeded_.end(), hits.begin(), hits.end());
    // The prompt's stand-alone passages (cited lines of a page) took ids below zero already; the
    // files this session reads number on from the lowest, so no two passages share an id.
    for (const PassageHit& hit : hits)
        if (hit.id < 0) nextFileID_ = std::min(nextFileID_, hit.id - 1);
}

std::vector<PassageHit> LibraryToolSession::passages() const {
    std::lock_guard guard(lock_);
    return ledger_;
}

void LibraryToolSession::edit(Document document, std::string asked) {
    std::lock_guard guard(lock_);
    editing_ = Editing{std::move(document), std::move(asked)};
    proposed_.clear();
    proposedIDs_.clear();
}

std::vector<BlockProposal> LibraryToolSession::proposals() const {
    std::lock_guard guard(lock_);
    return proposed_;
}

std::int64_t LibraryToolSession::filesRead() const {
    std::lock_guard guard(lock_);
    return files_;
}

std::int64_t LibraryToolSession::searches() const {
    std::lock_guard guard(lock_);
    return calls_;
}

std::optional<std::string> LibraryToolSession::lost() const {
    std::lock_guard guard(lock_);
    return lost_;
}

void LibraryToolSession::lose(std::string why) {
    std::lock_guard guard(lock_);
    lost_ = std::move(why);
}

std::optional<LibraryToolSession::Editing> LibraryToolSession::editing() const {
    std::lock_guard guard(lock_);
    return editing_;
}

void LibraryToolSession::addToLedger(const std::vector<PassageHit>& hits) {
    for (const PassageHit& hit : hits) {
        const bool known = std::ranges::any_of(ledger_, [&](const PassageHit& kept) { return samePassage(kept, hit); });
        if (!known && static_cast<std::int64_t>(ledger_.size()) < passageLimit) ledger_.push_back(hit);
    }
}

std::optional<std::int64_t> LibraryToolSession::passageNumber(const PassageHit& hit) {
    for (std::size_t i = 0; i < ledger_.size(); ++i)
        if (samePassage(ledger_[i], hit)) return static_cast<std::int64_t>(i) + 1;
    if (static_cast<std::int64_t>(ledger_.size()) >= passageLimit) return std::nullopt;
    ledger_.push_back(hit);
    return static_cast<std::int64_t>(ledger_.size());
}

bool LibraryToolSession::consentedDocument(const UUID& document) const {
    if (!confirmed_) return false;
    if (const auto* asked = std::get_if<Scope::Document>(&scope_.value)) return asked->id == document;
    if (const auto* chosen = std::get_if<Scope::Documents>(&scope_.value)) return chosen->ids.contains(document);
    return false;
}

bool LibraryToolSession::consented(const PassageHit& hit) const {
    if (!confirmed_) return false;
    if (std::ranges::any_of(seeded_, [&](const PassageHit& held) { return samePassage(held, hit); })) return true;
    return !hit.file && !hit.claim && consentedDocument(hit.documentID);
}

std::string LibraryToolSession::shown(const std::string& text, bool covered) {
    return covered ? text : AgentLibrary::shown(text);
}

std::string LibraryToolSession::entry(const PassageHit& hit) {
    // Titles, headings and file names are library text too: a label that quotes a credential
    // is withheld like a passage's text.
    const bool covered = consented(hit);
    const std::string label = shown(hit.heading ? hit.title + " · " + *hit.heading : hit.title, covered);
    if (!covered && !SecretScan::kinds(hit.text).empty()) {
        ++withheld_;
        return "[withheld] " + label + ": looks like it holds a credential, so it was not shown.";
    }
    const std::optional<std::int64_t> number = passageNumber(hit);
    if (!number) return "[limit] No more passages for this answer.";
    if (hit.file) ++files_;
    return "[p" + std::to_string(*number) + "] " + label + "\n" + firstCharacters(hit.text, passageCharacters);
}

std::string LibraryToolSession::entries(const std::vector<PassageHit>& hits, const std::string& empty) {
    if (hits.empty()) return empty;
    std::lock_guard guard(lock_);
    std::vector<std::string> parts;
    for (const PassageHit& hit : hits) parts.push_back(entry(hit));
    return AgentLibrary::joined(parts, "\n\n");
}

std::string LibraryToolSession::withNotes(const std::string& text, const std::vector<PassageHit>& hits) {
    std::vector<std::pair<UUID, std::string>> seen;
    for (const PassageHit& hit : hits) {
        if (hit.file || hit.claim) continue;
        if (std::ranges::none_of(seen, [&](const auto& kept) { return kept.first == hit.documentID; }))
            seen.emplace_back(hit.documentID, hit.title);
    }
    std::vector<std::pair<UUID, std::string>> fresh;
    {
        std::lock_guard guard(lock_);
        for (auto& document : seen)
            if (notesShown_.insert(document.first).second) fresh.push_back(std::move(document));
    }
    std::vector<std::string> parts{text};
    for (const auto& [id, title] : fresh) {
        std::vector<MarginThread> notes;
        try {
            notes = store_.readerNotes(id);
        } catch (const std::exception&) {
            continue;  // notes that cannot be read are no notes
        }
        const bool covered = consentedDocument(id);
        if (auto block = ReaderNotes::block(notes, shown(title, covered), covered)) parts.push_back(std::move(*block));
    }
    return AgentLibrary::joined(parts, "\n\n");
}

}  // namespace nivlet
