// The library tools of a session: search, read and list_documents.

#include <charconv>

#include "toolservers/AgentArguments.h"
#include "toolservers/AgentText.h"
#include "platform/Characters.h"
#include "toolservers/LibraryToolArguments.h"
#include "toolservers/LibraryToolSession.h"
#include "margin/MarginGather.h"
#include "library/LibraryStore.h"
#include "library/LibrarySummary.h"
#include "library/PassageWidening.h"
#include "platform/GregorianDates.h"
#include "platform/Text.h"

namespace nivlet {

namespace {

// "p3", "d12": the number after the letter when it names a position from 1 to `count`.
std::optional<std::size_t> position(const std::string& id, char letter, std::size_t count) {
    if (id.size() < 2 || id.front() != letter) return std::nullopt;
    std::size_t value = 0;
    const char* end = id.data() + id.size();
    const auto [stop, error] = std::from_chars(id.data() + 1, end, value);
    if (error != std::errc() || stop != end || value < 1 || value > count) return std::nullopt;
    return value;
}

}  // namespace

std::vector<LibraryToolSession::Tool> LibraryToolSession::libraryTools(const Scope& scope) {
    const json where = std::holds_alternative<Scope::Document>(scope.value)
                           ? json{{"type", "string"},
                                  {"enum", {"document", "library"}},
                                  {"description", "document: the one being read (default). library: everything the "
                                                  "reader has."}}
                           : json{{"type", "string"}, {"enum", {"library"}}};
    return {
        {"search",
         "Full-text search of the reader's documents. Returns passages with ids to cite, and after them, once a "
         "document, the reader's own notes on it, never to cite. Search again with other words when the first "
         "results miss.",
         ToolArguments::schema({"query"}, {{"query", {{"type", "string"}, {"description", "Words to look for."}}},
                                           {"where", where}})},
        {"read",
         "The passages around one already shown (by its id), or around a block of a listed document (by d id and "
         "block number).",
         ToolArguments::schema({}, {{"passage", {{"type", "string"}, {"description", "A passage id, such as p3."}}},
                                    {"document",
                                     {{"type", "string"}, {"description", "A document id from list_documents, such as d2."}}},
                                    {"block", {{"type", "integer"}}},
                                    {"reach", {{"type", "integer"}, {"description", "Passages on each side, 1 to 3."}}}})},
        {"list_documents", "The reader's documents, most recently opened first, with ids for read.",
         ToolArguments::schema({}, {{"query", {{"type", "string"}, {"description", "Words in the title."}}}})},
    };
}

std::string LibraryToolSession::search(const json& arguments) {
    const std::string query = trimmedText(ToolArguments::string(arguments, "query").value_or(""));
    if (query.empty()) throw Failure("Give words to search for.");
    const std::optional<std::string> where = ToolArguments::string(arguments, "where");

    // The reading document or the chosen set is searched inside the index (its own best
    // passages, not those left of a search of everything); the library otherwise.
    PassageSearch::Documents documents;
    std::int64_t limit = librarySearchLimit;
    const auto* document = std::get_if<Scope::Document>(&scope_.value);
    if (document && where != "library") {
        documents = std::vector<UUID>{document->id};
        limit = scopedSearchLimit;
    } else if (const auto* set = std::get_if<Scope::Documents>(&scope_.value)) {
        documents = std::vector<UUID>(set->ids.begin(), set->ids.end());
        limit = scopedSearchLimit;
    }
    const GregorianDates calendar(calendar_);
    const std::optional<PassageResult> result =
        PassageSearch::searchPassages(store_, query, PassageSearch::Scope::library, limit, now_(), calendar, documents);
    std::vector<PassageHit> hits;
    if (result)
        for (const PassageHit& hit : result->hits)
            if (!hit.isNote()) hits.push_back(hit);
    if (document && where != "library" && hits.empty()) {
        try {
            hits = MarginAsk::ranked(PassageSearch::passageWindow(store_, document->id, 0, 100'000), query);
        } catch (const std::exception&) {
            // the document's own passages, when they cannot be read, are none
        }
    }
    if (hits.size() > shownHits) hits.resize(shownHits);
    return withNotes(entries(hits, "Nothing found for \"" + query + "\"."), hits);
}

std::string LibraryToolSession::read(const json& arguments) {
    const std::int64_t reach = std::clamp<std::int64_t>(ToolArguments::integer(arguments, "reach").value_or(1), 1, 3);
    UUID document;
    std::int64_t block = 0;
    if (const std::optional<std::string> passage = ToolArguments::string(arguments, "passage")) {
        PassageHit hit;
        {
            std::lock_guard guard(lock_);
            const std::optional<std::size_t> n = position(*passage, 'p', ledger_.size());
            if (!n) throw Failure("No passage " + *passage + " has been shown.");
            hit = ledger_[*n - 1];
        }
        if (hit.file) throw Failure(*passage + " is a file's lines: read more of it with read_file.");
        if (hit.claim) throw Failure(*passage + " is a cited file's lines: there is nothing around it to read.");
        document = hit.documentID;
        block = hit.block;
    } else if (const std::optional<std::string> listed = ToolArguments::string(arguments, "document")) {
        {
            std::lock_guard guard(lock_);
            const std::optional<std::size_t> n = position(*listed, 'd', documents_.size());
            if (!n) throw Failure("No document " + *listed + " has been listed.");
            document = documents_[*n - 1];
        }
        block = std::max<std::int64_t>(ToolArguments::integer(arguments, "block").value_or(0), 0);
    } else {
        throw Failure("Give a passage id, or a document id and a block.");
    }
    const std::vector<PassageHit> hits = PassageSearch::passageWindow(store_, document, block, reach);
    return withNotes(entries(hits, "Nothing there."), hits);
}

std::string LibraryToolSession::listDocuments(const json& arguments) {
    const std::string needle = Text::lowercased(trimmedText(ToolArguments::string(arguments, "query").value_or("")));
    std::vector<LibrarySummary> kept;
    const auto* set = std::get_if<Scope::Documents>(&scope_.value);
    for (LibrarySummary& summary : store_.summaries()) {
        if (set && !set->ids.contains(summary.id)) continue;
        if (!needle.empty() && Text::lowercased(summary.title).find(needle) == std::string::npos) continue;
        kept.push_back(std::move(summary));
    }
    if (kept.empty()) return "No documents.";
    std::lock_guard guard(lock_);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < kept.size() && i < listedDocuments; ++i) lines.push_back(documentLine(kept[i]));
    std::string text = AgentLibrary::joined(lines, "\n");
    if (kept.size() > listedDocuments)
        text += "\n" + std::to_string(kept.size() - listedDocuments) + " more: narrow with query.";
    return text;
}

std::string LibraryToolSession::documentLine(const LibrarySummary& summary) {
    auto found = std::ranges::find(documents_, summary.id);
    if (found == documents_.end()) {
        documents_.push_back(summary.id);
        found = documents_.end() - 1;
    }
    const auto number = found - documents_.begin() + 1;
    return "[d" + std::to_string(number) + "] " + shown(summary.title, consentedDocument(summary.id)) + " · " +
           std::to_string(summary.wordCount) + " words · " + summary.read.state().line(summary.read.date(), now_(), calendar_);
}

}  // namespace nivlet
