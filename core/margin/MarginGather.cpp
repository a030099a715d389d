#include "margin/MarginGather.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <unordered_set>

#include "platform/Characters.h"
#include "margin/MarginLine.h"
#include "library/LibraryStore.h"
#include "library/PassageSearch.h"
#include "reading/PorterStemmer.h"
#include "reading/ReadingPlan.h"
#include "reading/StopWords.h"

namespace nivlet::MarginAsk {

namespace {

constexpr std::size_t marginPassages = 8;
constexpr std::int64_t pagePassages = 12;
constexpr std::size_t nearBlocks = 3;
constexpr std::int64_t wholeDocumentLength = 100000;
constexpr std::size_t pageCharacters = 8000;

bool isStemmable(std::string_view word) {
    if (word.size() < 3 || word.size() > 64) return false;
    return std::all_of(word.begin(), word.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

std::set<std::string> stemSet(std::string_view text) {
    const std::vector<std::string> all = stems(text);
    return {all.begin(), all.end()};
}

std::int64_t shared(const std::set<std::string>& wanted, const PassageHit& passage) {
    std::int64_t count = 0;
    for (const std::string& stem : stemSet(passage.text)) count += wanted.contains(stem);
    return count;
}

// The list without later passages of an id already met.
std::vector<PassageHit> withoutRepeats(std::vector<PassageHit> passages) {
    std::unordered_set<std::int64_t> seen;
    std::erase_if(passages, [&](const PassageHit& p) { return !seen.insert(p.id).second; });
    return passages;
}

template <class Read>
std::vector<PassageHit> orNothing(Read read) {
    try {
        return read();
    } catch (const std::exception&) {
        return {};
    }
}

std::string counted(std::int64_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// What the reader's page no longer shows as the model was given it: the answer must not take an
// old line for the current one.
std::optional<std::string> freshnessNote(const std::optional<PageFreshness::State>& state) {
    if (!state) return std::nullopt;
    if (state->is<PageFreshness::Changed>()) return "Changed since this page was written; this is the old line";
    if (state->is<PageFreshness::SourceGone>()) return "File gone since this page was written; this is the old line";
    if (state->is<PageFreshness::FileChanged>()) return "File changed since this was imported; this is the old text";
    if (state->is<PageFreshness::FileGone>()) return "File gone since this was imported; this is the old text";
    return std::nullopt;
}

PassageHit standAlone(const Cited& entry, const Place& place, std::string text, PassageIDs& ids, Date now) {
    PassageHit hit;
    hit.id = ids.take();
    hit.documentID = place.document;
    hit.title = entry.source.location();
    hit.block = entry.block;
    hit.heading = freshnessNote(entry.state);
    hit.text = std::move(text);
    hit.createdAt = now;
    hit.source = Source(Source::Kind::research);
    hit.claim = entry.claim;
    return hit;
}

// The library passages around the cited block; none when the document, block or passages are gone.
std::vector<PassageHit> aroundCitedBlock(const SourceRef::Passage& cited, LibraryStore& store) {
    if (!cited.document) return {};
    return orNothing([&] {
        const auto entry = store.loadEntry(*cited.document);
        if (!entry) return std::vector<PassageHit>{};
        const auto& blocks = entry->document.blocks;
        const auto at = std::find_if(blocks.begin(), blocks.end(), [&](const Block& b) { return b.id == cited.block; });
        if (at == blocks.end()) return std::vector<PassageHit>{};
        return PassageSearch::passageWindow(store, *cited.document, at - blocks.begin(), 1);
    });
}

}  // namespace

std::vector<std::string> stems(std::string_view text) {
    std::vector<std::string> out;
    for (std::string& word : alphanumericWords(Text::lowercased(text))) {
        if (Text::graphemeCount(word) < 3 || isStopWord(word)) continue;
        out.push_back(isStemmable(word) ? PorterStemmer::stem(word) : std::move(word));
    }
    return out;
}

std::vector<PassageHit> ranked(const std::vector<PassageHit>& passages, std::string_view text) {
    const std::set<std::string> wanted = stemSet(text);
    if (wanted.empty()) return {};
    std::vector<std::pair<std::int64_t, const PassageHit*>> scored;
    for (const PassageHit& passage : passages)
        if (const auto n = shared(wanted, passage); n > 0) scored.emplace_back(n, &passage);
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<PassageHit> out;
    for (const auto& [n, passage] : scored) out.push_back(*passage);
    return out;
}

std::vector<PassageHit> passages(const std::vector<PassageHit>& near, const std::vector<PassageHit>& all,
                                 std::string_view asked) {
    std::vector<PassageHit> out = near;
    for (PassageHit& hit : ranked(all, asked)) out.push_back(std::move(hit));
    out = withoutRepeats(std::move(out));
    if (out.size() > marginPassages) out.resize(marginPassages);
    return out;
}

bool wantsSearch(std::string_view search, const std::vector<PassageHit>& passages) {
    const std::string question = trimmedText(search);
    if (std::find(starters.begin(), starters.end(), question) != starters.end()) return false;
    const std::set<std::string> wanted = stemSet(search);
    if (wanted.empty()) return false;
    std::int64_t best = 0;
    for (const PassageHit& passage : passages) best = std::max(best, shared(wanted, passage));
    return best >= 2 || (wanted.size() == 1 && best == 1);
}

std::pair<std::vector<PassageHit>, std::int64_t> openings(const std::vector<Place::Opening>& sections,
                                                          const std::vector<PassageHit>& passages) {
    // The passages' places in the list, ordered by block: each section then looks only at the
    // passages on its own blocks, so a document of many sections stays one pass, not a scan of
    // every passage per section.
    std::vector<std::size_t> byBlock(passages.size());
    std::iota(byBlock.begin(), byBlock.end(), std::size_t{0});
    std::stable_sort(byBlock.begin(), byBlock.end(),
                     [&](std::size_t a, std::size_t b) { return passages[a].block < passages[b].block; });
    std::vector<PassageHit> found;
    for (const Place::Opening& section : sections) {
        auto at = std::lower_bound(byBlock.begin(), byBlock.end(), section.blocks.lower,
                                   [&](std::size_t i, std::int64_t block) { return passages[i].block < block; });
        // The first of the section's passages in the list's own order.
        std::size_t first = passages.size();
        for (; at != byBlock.end() && passages[*at].block < section.blocks.upper; ++at) first = std::min(first, *at);
        if (first == passages.size()) continue;
        PassageHit opening = passages[first];
        if (section.title) opening.heading = section.title;
        found.push_back(std::move(opening));
    }
    std::vector<PassageHit> chosen = evenly(found, static_cast<std::int64_t>(maxOpenings));
    const auto n = static_cast<std::int64_t>(chosen.size());
    if (n >= static_cast<std::int64_t>(marginPassages)) return {chosen, n};
    std::unordered_set<std::int64_t> taken;
    for (const PassageHit& opening : chosen) taken.insert(opening.id);
    std::vector<PassageHit> rest;
    for (const PassageHit& passage : passages)
        if (!taken.contains(passage.id)) rest.push_back(passage);
    for (PassageHit& more : evenly(rest, static_cast<std::int64_t>(marginPassages) - n)) chosen.push_back(std::move(more));
    std::stable_sort(chosen.begin(), chosen.end(), [](const PassageHit& a, const PassageHit& b) { return a.block < b.block; });
    return {chosen, n};
}

std::pair<std::optional<std::string>, std::int64_t> pageContext(const std::vector<PagePlace::Section>& sections) {
    std::string lines(pageHead);
    std::size_t budget = pageCharacters;
    std::int64_t count = 0;
    for (const PagePlace::Section& section : sections) {
        if (budget == 0) break;
        if (section.text.empty()) continue;
        if (section.heading) lines += "\n## " + *section.heading;
        const std::string text = firstCharacters(section.text, budget);
        lines += "\n" + text;
        budget -= std::min(budget, Text::graphemeCount(text));
        ++count;
    }
    if (count == 0) return {std::nullopt, 0};
    return {lines, count};
}

std::vector<PassageHit> citedLines(const std::vector<Cited>& cited, LibraryStore& store, const Place& place,
                                   PassageIDs& ids, Date now) {
    std::vector<PassageHit> out;
    std::set<std::string> keys;
    for (const Cited& entry : cited) {
        const SourceRef& source = entry.source;
        if (!keys.insert(source.location() + "/" + source.quote).second) continue;
        if (!source.passage) {
            std::string lines;
            if (source.file)
                for (std::size_t i = 0; i < source.file->lines.size(); ++i) lines += (i ? "\n" : "") + source.file->lines[i];
            // Lines that no longer hold the quote are shown under it, so the answer sees both.
            std::string text = lines;
            if (!quoteOccurs(source.quote, lines))
                text = source.quote.empty() ? lines : lines.empty() ? source.quote : source.quote + "\n" + lines;
            out.push_back(standAlone(entry, place, std::move(text), ids, now));
            continue;
        }
        std::vector<PassageHit> around = aroundCitedBlock(*source.passage, store);
        if (around.empty()) {
            around.push_back(standAlone(entry, place, source.quote, ids, now));
        } else if (const auto note = freshnessNote(entry.state)) {
            for (PassageHit& hit : around) hit.heading = hit.heading ? *hit.heading + " · " + *note : *note;
        }
        for (PassageHit& hit : around) out.push_back(std::move(hit));
    }
    return withoutRepeats(std::move(out));
}

Sources gather(LibraryStore& store, const Request& request, const Place& place, bool isChat, PassageIDs& ids,
               Date now) {
    Sources sources;
    Read& read = sources.read;
    if (place.page) {
        const PagePlace& page = *place.page;
        sources.limit = isChat ? pagePassages : static_cast<std::int64_t>(marginPassages);
        const bool citedMode = !isChat && !page.cited.empty();
        const std::vector<PassageHit> cited = citedLines(citedMode ? page.cited : page.all, store, place, ids, now);
        if (citedMode) {
            sources.passages.assign(cited.begin(), cited.begin() + static_cast<std::ptrdiff_t>(std::min(cited.size(), marginPassages)));
        } else {
            std::vector<PassageHit> chosen = ranked(cited, request.search);
            chosen.insert(chosen.end(), cited.begin(), cited.end());
            chosen = withoutRepeats(std::move(chosen));
            if (chosen.size() > static_cast<std::size_t>(sources.limit)) chosen.resize(static_cast<std::size_t>(sources.limit));
            sources.passages = std::move(chosen);
            std::tie(sources.pageContext, read.pageSections) = pageContext(page.sections);
        }
        read.cited = static_cast<std::int64_t>(sources.passages.size());
    } else {
        const std::vector<PassageHit> all =
            orNothing([&] { return PassageSearch::passageWindow(store, place.document, 0, wholeDocumentLength); });
        if (isChat && wantsSearch(request.search, all)) {
            sources.passages = ranked(all, request.search);
            if (sources.passages.size() > marginPassages) sources.passages.resize(marginPassages);
            read.passages = static_cast<std::int64_t>(sources.passages.size());
        } else if (isChat) {
            auto [chosen, n] = openings(place.sections, all);
            read.openings = n;
            read.passages = static_cast<std::int64_t>(chosen.size()) - n;
            read.sections = static_cast<std::int64_t>(place.sections.size());
            sources.limit = pagePassages;
            sources.openingsOnly = chosen.size() < all.size();
            sources.passages = std::move(chosen);
        } else {
            std::vector<PassageHit> near;
            for (std::size_t i = 0; i < place.blocks.size() && i < nearBlocks; ++i)
                for (PassageHit& hit : orNothing([&] { return PassageSearch::passageWindow(store, place.document, place.blocks[i], 1); }))
                    near.push_back(std::move(hit));
            sources.passages = passages(near, all, request.search);
            read.passages = static_cast<std::int64_t>(sources.passages.size());
        }
    }
    read.gist = request.gist;
    read.notes = request.notes;
    read.highlights = request.highlights;
    read.place = request.place;
    return sources;
}

std::string Read::line() const {
    std::vector<std::string> parts;
    if (gist) parts.push_back("gist");
    if (openings >= 1) {
        if (openings < sections)
            parts.push_back(std::to_string(openings) + " of " + std::to_string(sections) + " section openings");
        else
            parts.push_back(counted(openings, "section opening", "section openings"));
    }
    if (passages >= 1) parts.push_back(counted(passages, "passage", "passages"));
    if (pageSections == 1) parts.push_back("this page's section");
    if (pageSections >= 2) parts.push_back("this page's " + std::to_string(pageSections) + " sections");
    if (cited >= 1) parts.push_back(counted(cited, "cited source", "cited sources"));
    if (notes >= 1) parts.push_back(counted(notes, "note", "notes"));
    if (highlights >= 1) parts.push_back(counted(highlights, "highlight", "highlights"));
    if (place) parts.push_back("your place");
    if (searches >= 1) parts.push_back(counted(searches, "search", "searches"));
    if (files >= 1) parts.push_back(counted(files, "file passage", "file passages"));
    if (parts.empty()) return "Read: nothing";
    std::string out = "Read: ";
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
    return out;
}

}  // namespace nivlet::MarginAsk
