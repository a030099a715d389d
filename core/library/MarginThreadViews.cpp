// What the margin reads of its threads: working labels, replies and unanswered questions,
// the merging of stored and live threads, guides, the listed and visible threads, and
// whether a thread still stands at its words.

#include <algorithm>
#include <unordered_set>

#include "library/MarginShow.h"
#include "library/MarginThread.h"
#include "reading/ReadingPlan.h"

namespace nivlet {

namespace {

using Who = MarginThread::Message::Who;

bool fromYou(const MarginThread::Message& message) { return message.who == Who::you; }
bool fromClaude(const MarginThread::Message& message) { return message.who == Who::claude; }

}  // namespace

std::string MarginThread::workingLabel() const {
    if (kind == Kind::change) return "Writing";
    if (kind == Kind::draw && std::none_of(messages.begin(), messages.end(), fromYou)) return "Drawing";
    return "Reading";
}

bool MarginThread::hasReply() const { return std::any_of(messages.begin(), messages.end(), fromClaude); }

bool MarginThread::isUnanswered() const {
    return kind != Kind::note && !messages.empty() && fromYou(messages.back());
}

bool MarginThread::hasAnswerWords() const {
    return std::any_of(messages.begin(), messages.end(),
                       [](const Message& message) { return fromClaude(message) && !message.sentences.empty(); });
}

void MarginThread::dropUnanswered() {
    while (!messages.empty() && fromYou(messages.back())) messages.pop_back();
}

std::vector<MarginThread> MarginThread::merged(const std::vector<MarginThread>& stored,
                                               const std::vector<MarginThread>& live,
                                               const std::unordered_set<UUID>& inHand) {
    std::vector<MarginThread> out;
    std::unordered_set<UUID> storedIDs;
    for (const MarginThread& thread : stored) {
        storedIDs.insert(thread.id);
        const auto copy = inHand.contains(thread.id)
                              ? std::find_if(live.begin(), live.end(), [&](const MarginThread& l) { return l.id == thread.id; })
                              : live.end();
        out.push_back(copy == live.end() ? thread : *copy);
    }
    for (const MarginThread& thread : live)
        if (inHand.contains(thread.id) && !storedIDs.contains(thread.id)) out.push_back(thread);
    std::stable_sort(out.begin(), out.end(), [](const MarginThread& a, const MarginThread& b) { return a.createdAt < b.createdAt; });
    return out;
}

bool MarginThread::isGuide() const { return kind == Kind::read && guide.has_value(); }

std::vector<MarginThread> MarginThread::listed(const std::vector<MarginThread>& threads) {
    std::vector<MarginThread> out;
    for (const MarginThread& thread : threads)
        if (thread.isNote() && !thread.isGuide()) out.push_back(thread);
    return out;
}

std::vector<MarginThread> MarginThread::visible(const std::vector<MarginThread>& threads, MarginShow show,
                                                MarginSpeak speak, const std::optional<UUID>& open) {
    if (show == MarginShow::off) return {};
    std::unordered_set<UUID> guides;
    if (speak == MarginSpeak::reads) {
        std::vector<const MarginThread*> ranked;
        for (const MarginThread& thread : threads)
            if (thread.isGuide()) ranked.push_back(&thread);
        auto key = [](const MarginThread* t) { return std::pair(rank(*t->guide), t->range ? t->range->first : 0); };
        std::stable_sort(ranked.begin(), ranked.end(), [&](const MarginThread* a, const MarginThread* b) { return key(a) < key(b); });
        for (std::size_t i = 0; i < ranked.size() && i < static_cast<std::size_t>(guidesAPage); ++i) guides.insert(ranked[i]->id);
    }
    std::vector<MarginThread> out;
    for (const MarginThread& thread : threads) {
        const bool isOpen = open && thread.id == *open;
        if (show == MarginShow::marks ? isOpen : (thread.kind != Kind::read || guides.contains(thread.id) || isOpen))
            out.push_back(thread);
    }
    return out;
}

bool MarginThread::stands(const ReadingPlan& plan) const {
    if (!range) return false;
    const auto count = static_cast<std::int64_t>(plan.tokens.size());
    if (range->last < range->first || range->first < 0 || range->first >= count || range->last >= count) return false;
    std::optional<std::string> words;
    if (range->first == range->last) words = plan.cardWords(range->first, range->row);
    if (!words) words = plan.quote(range->first, range->last);
    return *words == range->quote;
}

}  // namespace nivlet
