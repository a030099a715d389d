#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "library/MarginThread.h"
#include "citations/PageFreshness.h"
#include "model/SourceRef.h"
#include "platform/Record.h"
#include "reading/IndexSpan.h"

namespace nivlet {

struct CitationIndex;
struct ReadingPlan;

// What a margin question needs besides its typed text: the question put to the model with
// its conversation context and search words, the reader's place in the document, and where
// the thread stands in the reading plan. Pure functions of their inputs.
namespace MarginAsk {

// The starter questions a chat offers; a chat question equal to one asks about the whole document.
inline constexpr std::array<std::string_view, 3> starters{"What have we figured out so far?", "What am I still missing?",
                                                          "What should I reread?"};
// The most section openings a chat question reads.
inline constexpr std::size_t maxOpenings = 12;

struct Request {
    std::string question;
    std::optional<std::string> context;  // lines put beside the question; absent when there is nothing to say
    std::string search;                  // what the passages are ranked and searched by
    std::int64_t notes = 0;              // notes of other threads in the context
    std::int64_t highlights = 0;         // highlights in the context
    bool gist = false;                   // the stored gist went into the context
    bool place = false;                  // the reader's place line went into the context

    auto fields() const { return std::tie(question, context, search, notes, highlights, gist, place); }
    bool operator==(const Request& other) const { return Record::same(*this, other); }
};

// One section as the reader's progress sees it; the app lists every section in order.
struct SectionPlace {
    enum class Standing { read, begun, notOpened };
    std::optional<std::string> title;
    Standing standing = Standing::notOpened;
    bool current = false;

    auto fields() const { return std::tie(title, standing, current); }
    bool operator==(const SectionPlace& other) const { return Record::same(*this, other); }
};

// One cited source of a claim of a page the model wrote.
struct Cited {
    std::string claim;
    std::int64_t block = 0;  // the block the claim is anchored at; 0 when none is found
    SourceRef source;
    std::optional<PageFreshness::State> state;  // what became of the source since the page was written

    auto fields() const { return std::tie(claim, block, source, state); }
    bool operator==(const Cited& other) const { return Record::same(*this, other); }
};

struct PagePlace {
    struct Section {
        std::optional<std::string> heading;
        std::string text;
        auto fields() const { return std::tie(heading, text); }
        bool operator==(const Section& other) const { return Record::same(*this, other); }
    };
    std::vector<Cited> cited;  // the sources of the claims under the thread's words
    std::vector<Cited> all;    // the sources of every claim of the page
    std::vector<Section> sections;

    auto fields() const { return std::tie(cited, all, sections); }
    bool operator==(const PagePlace& other) const { return Record::same(*this, other); }
};

// Where a thread stands in a reading plan.
struct Place {
    struct Opening {
        std::optional<std::string> title;
        IndexSpan blocks;
        auto fields() const { return std::tie(title, blocks); }
        bool operator==(const Opening& other) const { return Record::same(*this, other); }
    };
    UUID document;
    std::string title;
    std::vector<std::int64_t> blocks;  // the blocks of the thread's end words, ascending
    std::vector<Opening> sections;     // every section, in order
    std::optional<PagePlace> page;     // only on a page the model wrote

    auto fields() const { return std::tie(document, title, blocks, sections, page); }
    bool operator==(const Place& other) const { return Record::same(*this, other); }
};

// The question of the thread's first waiting message, with the context its kind calls for.
// Only a chat reads the other threads, the highlights (oldest first), the gist and the place line.
Request request(const MarginThread& thread, const std::vector<MarginThread>& others,
                const std::vector<std::string>& highlights, const std::optional<std::string>& gist,
                const std::optional<std::string>& readerPlace);
std::string explain(std::string_view words);
std::string ask(std::string_view question, std::string_view words);
// "The reader's place in this document: …." ; none with fewer than two sections.
std::optional<std::string> readerPlace(const std::vector<SectionPlace>& sections);
// The thread's place in the plan; `citations` is the plan's citation index when the document has claims,
// `freshness` the page's freshness report when one was made.
Place place(const MarginThread& thread, const ReadingPlan& plan, const CitationIndex* citations,
            const PageFreshness* freshness = nullptr);

}  // namespace MarginAsk
}  // namespace nivlet
