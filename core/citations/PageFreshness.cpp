#include "citations/PageFreshness.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "citations/CitationFreshness.h"
#include "citations/DocumentTexts.h"
#include "citations/SourceFreshness.h"
#include "platform/URL.h"

namespace nivlet {

namespace {

using PageState = PageFreshness::State;

// What a cited library document's source says now, judged once per document.
struct SourceNow {
    PageState state;
    std::string name;
    std::optional<std::string> filePath;  // the source's file, when it is one
};

bool citesDocument(const SourceRef& reference) {
    return reference.passage && reference.passage->document && reference.check.is<SourceRef::Passed>();
}

SourceNow entryOf(const SourceRef::Passage& passage, const std::optional<Source>& source) {
    SourceNow entry{PageFreshness::Current{}, passage.title.value_or(passage.file), std::nullopt};
    if (!source) {
        entry.state = PageFreshness::DocumentRemoved{};
        return entry;
    }
    if (source->url) {
        const std::string path = URL::path(*source->url);
        const std::size_t slash = path.rfind('/');
        const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
        if (!last.empty()) entry.name = last;
    }
    if (source->kind == Source::Kind::web) {
        entry.state = PageFreshness::LinkNotChecked{};
    } else if (source->kind == Source::Kind::file && source->url && source->record) {
        entry.filePath = SourceFreshness::filePath(*source->url);
        if (entry.filePath) {
            // A file that cannot be judged (its disk is not attached, it cannot be read) is left
            // current: only what can be proved is reported.
            const SourceFreshness::State file = SourceFreshness::check(*entry.filePath, *source->record);
            if (file.is<SourceFreshness::Changed>()) entry.state = PageFreshness::FileChanged{};
            if (file.is<SourceFreshness::Gone>()) entry.state = PageFreshness::FileGone{};
        }
    }
    return entry;
}

bool hasAny(const std::vector<PageState>& list, bool (*test)(const PageState&)) { return std::any_of(list.begin(), list.end(), test); }

// The number of a claim id ("c12" is 12); the largest number for an id without one.
std::int64_t claimNumber(const std::string& id) {
    std::int64_t number = 0;
    if (id.size() < 2) return std::numeric_limits<std::int64_t>::max();
    const auto [end, error] = std::from_chars(id.data() + 1, id.data() + id.size(), number);
    if (error != std::errc() || end != id.data() + id.size()) return std::numeric_limits<std::int64_t>::max();
    return number;
}

}  // namespace

void PageFreshness::apply(const std::vector<Claim>& claims, const SourceLookup& source, DocumentTexts* texts) {
    DocumentTexts own;
    DocumentTexts& documentTexts = texts ? *texts : own;

    std::map<UUID, SourceNow> entries;
    for (const Claim& claim : claims)
        for (const SourceRef& reference : claim.sources)
            if (citesDocument(reference) && !entries.contains(*reference.passage->document))
                entries.emplace(*reference.passage->document,
                                entryOf(*reference.passage, source(*reference.passage->document)));

    for (const Claim& claim : claims) {
        std::vector<PageState> list = statesOf(claim.id);
        // A claim that did not build this value gets a current state for every source it lacks one for.
        if (list.size() < claim.sources.size()) list.resize(claim.sources.size(), Current{});
        for (std::size_t k = 0; k < claim.sources.size(); ++k) {
            const SourceRef& reference = claim.sources[k];
            if (!citesDocument(reference)) continue;
            const SourceNow& entry = entries.at(*reference.passage->document);
            list[k] = entry.state;
            if (entry.state.is<FileChanged>() && entry.filePath && documentTexts.contains(*entry.filePath, reference.quote))
                list[k] = Current{};
        }
        states[claim.id] = std::move(list);
    }

    std::vector<const SourceNow*> named;
    for (const auto& [id, entry] : entries) named.push_back(&entry);
    std::stable_sort(named.begin(), named.end(),
                     [](const SourceNow* a, const SourceNow* b) { return a->name < b->name; });
    movedFiles.clear();
    documentNotes.clear();
    for (const SourceNow* entry : named)
        if (entry->state.is<FileChanged>()) movedFiles.push_back(entry->name + " changed");
    for (const SourceNow* entry : named)
        if (entry->state.is<FileGone>()) movedFiles.push_back(entry->name + " gone");
    std::int64_t web = 0;
    for (const SourceNow* entry : named) {
        if (entry->state.is<DocumentRemoved>()) documentNotes.push_back(entry->name + " removed");
        if (entry->state.is<LinkNotChecked>()) ++web;
    }
    if (web == 1) documentNotes.emplace_back("1 web page not checked");
    if (web > 1) documentNotes.push_back(std::to_string(web) + " web pages not checked");
}

std::vector<PageState> PageFreshness::statesOf(const std::string& claim) const {
    const auto found = states.find(claim);
    return found == states.end() ? std::vector<PageState>() : found->second;
}

bool PageFreshness::isFlagged(const std::string& claim) const {
    return hasAny(statesOf(claim), [](const PageState& s) { return s.isFlag(); });
}

std::vector<std::string> PageFreshness::flagged() const {
    std::vector<std::string> ids;
    for (const auto& [id, list] : states)
        if (hasAny(list, [](const PageState& s) { return s.isFlag(); })) ids.push_back(id);
    std::stable_sort(ids.begin(), ids.end(),
                     [](const std::string& a, const std::string& b) { return claimNumber(a) < claimNumber(b); });
    return ids;
}

std::int64_t PageFreshness::moved() const {
    return std::count_if(states.begin(), states.end(),
                         [](const auto& entry) { return hasAny(entry.second, [](const PageState& s) { return s.is<Moved>(); }); });
}

std::string PageFreshness::line() const {
    const std::int64_t n = std::count_if(states.begin(), states.end(), [](const auto& entry) {
        return hasAny(entry.second, [](const PageState& s) { return s.is<FileChanged>() || s.is<FileGone>(); });
    });
    std::optional<std::string> claimsNote;
    if (n >= 1)
        claimsNote = std::to_string(n) + (n == 1 ? " claim cites " : " claims cite ") + (movedFiles.size() == 1 ? "it" : "them");
    else if (!movedFiles.empty())
        claimsNote = "Cited text still there";

    std::vector<std::string> parts;
    if (hasFolder)
        parts.push_back(CitationFreshness::line(unavailable, states));
    else if (n == 0 && movedFiles.empty())
        parts.emplace_back("No cited file changed");
    parts.insert(parts.end(), movedFiles.begin(), movedFiles.end());
    if (claimsNote) parts.push_back(*claimsNote);
    parts.insert(parts.end(), documentNotes.begin(), documentNotes.end());

    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : " · ") + part;
    return out;
}

std::string PageFreshness::changedSince() const {
    return hasFolder ? "Changed since this page was written" : "Changed since import";
}

}  // namespace nivlet
