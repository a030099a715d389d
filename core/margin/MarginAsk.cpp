#include "margin/MarginAsk.h"

#include <algorithm>
#include <set>

#include "platform/Characters.h"
#include "reading/CitationIndex.h"
#include "reading/ReadingPlan.h"

namespace nivlet::MarginAsk {

namespace {

using Who = MarginThread::Message::Who;
using ThreadKind = MarginThread::Kind;

constexpr std::size_t maxNotes = 8;
constexpr std::size_t maxHighlights = 8;
constexpr std::size_t transcriptMessages = 6;
constexpr std::size_t listedSections = 12;


std::string quoteOf(const MarginThread& thread) { return thread.range ? thread.range->quote : std::string(); }

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// "Reader: …" for the reader, "You: …" for the model's sentences and unsaid; none when empty.
std::optional<std::string> transcriptLine(const MarginThread::Message& message) {
    if (message.who == Who::you) return "Reader: " + message.text;
    std::vector<std::string> parts;
    for (const MarginThread::Sentence& sentence : message.sentences) parts.push_back(sentence.text);
    if (message.unsaid) parts.push_back(*message.unsaid);
    std::string said = joined(parts, " ");
    if (said.empty()) return std::nullopt;
    return "You: " + said;
}

void addTranscript(std::vector<std::string>& lines, std::vector<MarginThread::Message>::const_iterator from,
                   std::vector<MarginThread::Message>::const_iterator to) {
    for (auto it = from; it != to; ++it)
        if (auto line = transcriptLine(*it)) lines.push_back(std::move(*line));
}

// The sentences and figure captions of a thread's first model message.
std::string firstReply(const MarginThread& thread) {
    const auto message = std::find_if(thread.messages.begin(), thread.messages.end(),
                                      [](const MarginThread::Message& m) { return m.who == Who::claude; });
    if (message == thread.messages.end()) return {};
    std::vector<std::string> parts;
    for (const MarginThread::Sentence& sentence : message->sentences) parts.push_back(sentence.text);
    for (const MarginThread::Figure& figure : message->figures) parts.push_back(figure.caption);
    return joined(parts, " ");
}

template <class T>
std::vector<T> lastOf(const std::vector<T>& items, std::size_t count) {
    if (items.size() <= count) return items;
    return std::vector<T>(items.end() - static_cast<std::ptrdiff_t>(count), items.end());
}

Request chatRequest(const std::string& question, const std::vector<MarginThread::Message>& before,
                    const std::vector<MarginThread>& others, const std::vector<std::string>& highlights,
                    const std::optional<std::string>& gist, const std::optional<std::string>& place) {
    Request request;
    std::vector<std::string> lines;
    if (gist && !gist->empty()) {
        lines.push_back("What you said this document is, earlier: " + *gist);
        request.gist = true;
    }
    if (place) {
        lines.push_back(*place);
        request.place = true;
    }
    std::vector<const MarginThread*> noted;
    for (const MarginThread& other : others)
        if ((other.kind == ThreadKind::explain || other.kind == ThreadKind::ask || other.kind == ThreadKind::draw) && !firstReply(other).empty())
            noted.push_back(&other);
    noted = lastOf(noted, maxNotes);
    if (!noted.empty()) {
        lines.push_back("The reader's notes on this document:");
        for (const MarginThread* other : noted)
            lines.push_back("- On " + inQuotes(firstCharacters(quoteOf(*other), 200)) + ": " +
                            firstCharacters(firstReply(*other), 300));
    }
    const std::vector<std::string> marked = lastOf(highlights, maxHighlights);
    if (!marked.empty()) {
        lines.push_back("What the reader highlighted:");
        for (const std::string& highlight : marked) lines.push_back("- " + firstCharacters(highlight, 300));
    }
    const auto from = before.size() > transcriptMessages ? before.end() - transcriptMessages : before.begin();
    addTranscript(lines, from, before.end());

    request.question = question;
    request.search = question;
    if (!lines.empty()) request.context = joined(lines, "\n");
    request.notes = static_cast<std::int64_t>(noted.size());
    request.highlights = static_cast<std::int64_t>(marked.size());
    return request;
}

// A section's name between double quote marks: its title, else the nearest earlier title
// ", continued", else "Section N".
std::string sectionName(const std::vector<SectionPlace>& sections, std::size_t index) {
    std::string name;
    if (sections[index].title) {
        name = *sections[index].title;
    } else {
        name = "Section " + std::to_string(index + 1);
        for (std::size_t i = index; i-- > 0;) {
            if (sections[i].title) {
                name = firstCharacters(*sections[i].title, 80) + ", continued";
                break;
            }
        }
    }
    return inQuotes(firstCharacters(name, 91));
}

std::optional<std::string> sectionList(const std::string& label, const std::vector<SectionPlace>& sections,
                                       const std::vector<std::size_t>& chosen) {
    if (chosen.empty()) return std::nullopt;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < chosen.size() && i < listedSections; ++i) names.push_back(sectionName(sections, chosen[i]));
    std::string out = label + ": " + joined(names, ", ");
    if (chosen.size() > listedSections) out += " and " + std::to_string(chosen.size() - listedSections) + " more";
    return out;
}

bool validToken(const ReadingPlan& plan, std::int64_t index) {
    return index >= 0 && index < static_cast<std::int64_t>(plan.tokens.size());
}

std::vector<Cited> citedOf(const Claim& claim, const ReadingPlan& plan, const CitationIndex* citations,
                           const PageFreshness* freshness) {
    std::int64_t block = 0;
    if (citations)
        if (const auto token = citations->tokenOf(claim, plan); token && validToken(plan, *token))
            block = plan.tokens[static_cast<std::size_t>(*token)].block;
    const std::vector<PageFreshness::State> states = freshness ? freshness->statesOf(claim.id)
                                                               : std::vector<PageFreshness::State>{};
    std::vector<Cited> out;
    for (std::size_t i = 0; i < claim.sources.size(); ++i)
        out.push_back(Cited{claim.id, block, claim.sources[i],
                            i < states.size() ? std::optional(states[i]) : std::nullopt});
    return out;
}

// The claims under the words from `first` through `last`, each once, in the order first met.
std::vector<const Claim*> claimsUnder(const WordRange& range, const ReadingPlan& plan, const CitationIndex& citations) {
    std::vector<const Claim*> out;
    std::set<std::string> seen;
    for (std::int64_t t = range.first; t <= range.last; ++t) {
        const ReadingPlan::Token& token = plan.tokens[static_cast<std::size_t>(t)];
        const Claim* claim = nullptr;
        if (token.sentence && !citations.bySentence.empty()) claim = citations.claimOfSentence(*token.sentence);
        if (!claim && range.row) claim = citations.claimOfRow(token.block, *range.row);
        if (!claim) claim = citations.claimOfBlock(token.block);
        if (claim && seen.insert(claim->id).second) out.push_back(claim);
    }
    return out;
}

}  // namespace

std::string explain(std::string_view words) {
    return "Explain these words from the page, in plainer words, without repeating them: " + inQuotes(trimmedText(words));
}

std::string ask(std::string_view question, std::string_view words) {
    return "About these words from the page: " + inQuotes(trimmedText(words)) + "\n" + trimmedText(question);
}

Request request(const MarginThread& thread, const std::vector<MarginThread>& others,
                const std::vector<std::string>& highlights, const std::optional<std::string>& gist,
                const std::optional<std::string>& readerPlace) {
    const MarginThread::NextQuestion next = thread.nextQuestion();
    const std::string question = next.asked ? trimmedText(*next.asked) : std::string();
    if (thread.kind == ThreadKind::chat) return chatRequest(question, next.before, others, highlights, gist, readerPlace);

    const std::string quote = quoteOf(thread);
    Request request;
    const bool followUp = std::any_of(next.before.begin(), next.before.end(),
                                      [](const MarginThread::Message& m) { return m.who == Who::claude; });
    if (followUp) {
        std::vector<std::string> lines{"The note so far:"};
        if (!quote.empty()) lines.push_back("On these words: " + inQuotes(trimmedText(quote)));
        addTranscript(lines, next.before.begin(), next.before.end());
        request.question = question;
        request.context = joined(lines, "\n");
        request.search = question + " " + quote;
    } else if (thread.kind == ThreadKind::ask) {
        request.question = ask(question, quote);
        request.search = question + " " + quote;
    } else {
        request.question = explain(quote);
        request.search = quote;
    }
    return request;
}

std::optional<std::string> readerPlace(const std::vector<SectionPlace>& sections) {
    if (sections.size() < 2) return std::nullopt;
    std::vector<std::string> parts;
    const auto current = std::find_if(sections.begin(), sections.end(), [](const SectionPlace& s) { return s.current; });
    if (current != sections.end()) {
        const auto index = static_cast<std::size_t>(current - sections.begin());
        parts.push_back("in " + sectionName(sections, index) + ", section " + std::to_string(index + 1) + " of " +
                        std::to_string(sections.size()));
    }
    using Standing = SectionPlace::Standing;
    for (const auto& [standing, label] : {std::pair{Standing::read, "read"}, std::pair{Standing::begun, "opened, not finished"},
                                          std::pair{Standing::notOpened, "not opened"}}) {
        std::vector<std::size_t> chosen;
        for (std::size_t i = 0; i < sections.size(); ++i)
            if (!sections[i].current && sections[i].standing == standing) chosen.push_back(i);
        if (auto list = sectionList(label, sections, chosen)) parts.push_back(std::move(*list));
    }
    return "The reader's place in this document: " + joined(parts, "; ") + ".";
}

Place place(const MarginThread& thread, const ReadingPlan& plan, const CitationIndex* citations,
            const PageFreshness* freshness) {
    Place out;
    out.document = plan.document.id;
    out.title = plan.document.title;
    const bool anchored = thread.range && validToken(plan, thread.range->first) && validToken(plan, thread.range->last);
    if (anchored) {
        const std::int64_t a = plan.tokens[static_cast<std::size_t>(thread.range->first)].block;
        const std::int64_t b = plan.tokens[static_cast<std::size_t>(thread.range->last)].block;
        out.blocks = a == b ? std::vector<std::int64_t>{a} : std::vector<std::int64_t>{std::min(a, b), std::max(a, b)};
    }
    for (const ReadingPlan::Section& section : plan.sections) out.sections.push_back({section.title, section.blocks});
    if (!plan.document.generated) return out;

    PagePlace page;
    if (anchored && citations)
        for (const Claim* claim : claimsUnder(*thread.range, plan, *citations))
            for (Cited& cited : citedOf(*claim, plan, citations, freshness)) page.cited.push_back(std::move(cited));
    if (citations)
        for (const Claim& claim : citations->claims)
            for (Cited& cited : citedOf(claim, plan, citations, freshness)) page.all.push_back(std::move(cited));
    for (const ReadingPlan::Section& section : plan.sections) {
        std::vector<std::string> texts;
        for (std::int64_t b = section.blocks.lower; b < section.blocks.upper; ++b) {
            std::string text = plan.document.blocks[static_cast<std::size_t>(b)].text();
            if (!text.empty()) texts.push_back(std::move(text));
        }
        page.sections.push_back({section.title, joined(texts, "\n")});
    }
    out.page = std::move(page);
    return out;
}

}  // namespace nivlet::MarginAsk
