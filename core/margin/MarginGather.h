#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "margin/MarginAsk.h"
#include "margin/PassageAnswer.h"
#include "library/PassageRecords.h"
#include "platform/Date.h"

namespace nivlet {

class LibraryStore;

namespace MarginAsk {

// What was read to answer, for the "Read: " line kept with the answer.
struct Read {
    bool gist = false;
    std::int64_t openings = 0;
    std::int64_t sections = 0;  // the document's sections, when openings were chosen
    std::int64_t passages = 0;
    std::int64_t pageSections = 0;
    std::int64_t cited = 0;
    std::int64_t notes = 0;
    std::int64_t highlights = 0;
    bool place = false;
    std::int64_t searches = 0;  // filled by the caller
    std::int64_t files = 0;     // filled by the caller

    // "Read: gist, 3 of 10 section openings, …", or "Read: nothing".
    std::string line() const;

    auto fields() const {
        return std::tie(gist, openings, sections, passages, pageSections, cited, notes, highlights, place, searches, files);
    }
    bool operator==(const Read& other) const { return Record::same(*this, other); }
};

struct Sources {
    std::vector<PassageHit> passages;
    std::optional<std::string> pageContext;
    Read read;
    std::int64_t limit = 8;     // the passage limit handed on with the passages
    bool openingsOnly = false;  // only section openings of a document holding more were sent

    // The answer written from these sources. Sent only section openings, the model cannot know
    // what the rest of the document leaves unsaid, so its `unsaid` is dropped.
    PassageAnswer checked(PassageAnswer answer) const {
        if (openingsOnly) answer.unsaid.reset();
        return answer;
    }
};

// Numbers passages made for one answer that are not in the index: -1, -2, … One allocator
// serves the whole answer, so no two sources of it share an id.
struct PassageIDs {
    std::int64_t next = -1;
    std::int64_t take() { return next--; }
};

// The page context's head line.
inline constexpr std::string_view pageHead =
    "Claude's page, which the reader is on. Written by you earlier from the sources: it is not evidence for itself.";

// Lower-cased words of at least 3 characters that are not stop words, Porter-stemmed.
std::vector<std::string> stems(std::string_view text);
// The passages sharing stems with the text, most shared first (ties keep their order).
std::vector<PassageHit> ranked(const std::vector<PassageHit>& passages, std::string_view text);
// The near passages, then the ranking of all by `asked`, without repeats, at most 8.
std::vector<PassageHit> passages(const std::vector<PassageHit>& near, const std::vector<PassageHit>& all,
                                     std::string_view asked);
// `count` items spread evenly over the list (the whole list when count ≤ 0 or ≥ its size).
template <class T>
std::vector<T> evenly(const std::vector<T>& items, std::int64_t count) {
    const auto n = static_cast<std::int64_t>(items.size());
    if (count <= 0 || count >= n) return items;
    std::vector<T> out;
    for (std::int64_t i = 0; i < count; ++i) out.push_back(items[static_cast<std::size_t>(i * n / count)]);
    return out;
}
// Whether a chat question is searched (else answered from section openings).
bool wantsSearch(std::string_view search, const std::vector<PassageHit>& passages);
// The openings of the sections (at most 12, filled up to 8 with other passages) and their number.
std::pair<std::vector<PassageHit>, std::int64_t> openings(const std::vector<Place::Opening>& sections,
                                                          const std::vector<PassageHit>& passages);
// The page's text for the answer, with the number of sections it holds; none when empty.
std::pair<std::optional<std::string>, std::int64_t> pageContext(const std::vector<PagePlace::Section>& sections);
// The passages shown for a page's cited sources: the library passages around a cited block,
// or a passage of its own (numbered by `ids`) holding the cited lines or words.
std::vector<PassageHit> citedLines(const std::vector<Cited>& cited, LibraryStore& store, const Place& place,
                                   PassageIDs& ids, Date now);
// The passages that go with a question. Never fails: a store read that throws finds nothing.
Sources gather(LibraryStore& store, const Request& request, const Place& place, bool isChat, PassageIDs& ids,
               Date now);

}  // namespace MarginAsk
}  // namespace nivlet
