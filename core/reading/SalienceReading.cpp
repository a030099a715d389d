/*
 * Binds a summary to the exact wording of a plan through a hash of its sentences, and filters a
 * writer's reply before keeping it. The hash is stored at construction; fits compares it with a
 * plan, and merging uses it to decide whether the stored summary still counts. Read-along marks
 * live in formatsAsked under their own prefix.
 */
#include <algorithm>

#include "model/Salience.h"
#include "platform/SHA256.h"
#include "platform/Text.h"
#include "reading/ReadingPlan.h"

// A stored gist and its takeaways over a reading plan: which text they were made from, building
// them from a writer's reply, and the read-along marks kept with them.

namespace nivlet {

namespace {

constexpr std::string_view readAlongMark = "guide/";

std::string markOf(std::string_view key) { return std::string(readAlongMark) + std::string(key); }

}  // namespace

Salience::Salience(std::string_view gist, const std::vector<Takeaway>& replied, const ReadingPlan& plan,
                   std::string model, const std::optional<std::set<std::string>>& shown)
    : gist(cutGist(gist)), takeaways(std::vector<Takeaway>()), model(std::move(model)),
      contentHash(contentHashOf(plan)) {
    std::set<std::string> evidence;
    // Only sentences outside headings can serve as evidence, narrowed to the `shown` ids when
    // those are given.
    for (const auto& sentence : plan.sentences)
        if (!plan.document.blocks[sentence.block].isHeading() && (!shown || shown->contains(sentence.id)))
            evidence.insert(sentence.id);
    for (const Takeaway& takeaway : replied) {
        // The limit counts kept takeaways, so a dropped one takes up no place.
        if (takeaways->size() == maxTakeaways) break;
        const std::string_view text = Text::trimmed(takeaway.text, Text::isWhitespaceOrNewline);
        if (text.empty() || text.find('\n') != std::string_view::npos ||
            static_cast<std::int64_t>(Text::graphemeCount(text)) > maxTakeaway || !evidence.contains(takeaway.evidence))
            continue;
        takeaways->push_back({std::string(text), takeaway.evidence});
    }
}

std::string Salience::contentHashOf(const ReadingPlan& plan) {
    SHA256 hash;
    for (std::size_t i = 0; i < plan.sentences.size(); ++i) {
        // The separator keeps sentence borders in the hash: "ab", "c" and "a", "bc" give different
        // input.
        if (i > 0) hash.update("\n");
        hash.update(plan.sentences[i].text);
    }
    return hexPairs(hash.finish());
}

Salience Salience::empty(const ReadingPlan& plan, std::string model) {
    // Absent takeaways, unlike an empty list, let merging fill them in later.
    return Salience(std::nullopt, std::nullopt, std::move(model), contentHashOf(plan));
}

bool Salience::fits(const ReadingPlan& plan) const { return contentHash == contentHashOf(plan); }

std::optional<std::string> Salience::key(std::int64_t section, const ReadingPlan& plan) {
    if (section < 0 || section >= static_cast<std::int64_t>(plan.sections.size())) return std::nullopt;
    const IndexSpan sentences = plan.sections[section].sentences;
    if (sentences.empty() || sentences.lower >= static_cast<std::int64_t>(plan.sentences.size())) return std::nullopt;
    // A section is known by the id of its first sentence, so one without sentences has no key.
    return plan.sentences[sentences.lower].id;
}

Salience Salience::readAlong(std::string_view key) const {
    Salience out = *this;
    if (!out.formatsAsked) out.formatsAsked.emplace();
    out.formatsAsked->insert(markOf(key));
    return out;
}

bool Salience::isReadAlong(std::string_view key) const { return formatsAsked && formatsAsked->contains(markOf(key)); }

Salience Salience::merging(const Salience& fresh) const {
    // A summary of other text replaces this one whole, marks included.
    if (contentHash != fresh.contentHash) return fresh;
    Salience out = *this;
    out.model = fresh.model;
    std::set<std::string> marks = formatsAsked.value_or(std::set<std::string>());
    if (fresh.formatsAsked) marks.insert(fresh.formatsAsked->begin(), fresh.formatsAsked->end());
    out.formatsAsked = std::move(marks);
    // On the same text, a summary already held wins over the fresh one.
    if (!takeaways && fresh.takeaways) {
        out.gist = fresh.gist;
        out.takeaways = fresh.takeaways;
    }
    return out;
}

// Replaces gist and takeaways without comparing hashes; this object's hash, model and marks stay.
Salience Salience::summarized(const Salience& fresh) const {
    Salience out = *this;
    out.gist = fresh.gist;
    out.takeaways = fresh.takeaways.value_or(std::vector<Takeaway>());
    return out;
}

}  // namespace nivlet
