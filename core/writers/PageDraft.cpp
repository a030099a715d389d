#include "writers/PageDraft.h"

#include "platform/StringCopyWarnings.h"
#include "reading/ReadingPlan.h"

namespace nivlet {

namespace {

// A takeaway waiting for the reading plan: its text, the position of its block and where its
// claim starts in that block's text.
struct TakeawayEntry {
    std::string text;
    std::size_t block = 0;
    std::int64_t start = 0;
};

struct DraftAssembly {
    std::vector<Block> blocks;
    std::vector<Claim> claims;
    std::vector<TakeawayEntry> takeaways;
};

std::string nextBlockID(const std::vector<Block>& blocks) { return "b" + std::to_string(blocks.size() + 1); }

DraftAssembly assembled(const PageDraft& draft) {
    DraftAssembly made;
    for (const PageDraft::Section& section : draft.sections) {
        made.blocks.emplace_back(nextBlockID(made.blocks), Block::Kind::heading(2), std::vector<Run>{Run(section.heading)});
        for (const PageDraft::DraftBlock& drafted : section.blocks) {
            const std::size_t position = made.blocks.size();
            const std::string id = nextBlockID(made.blocks);
            made.blocks.emplace_back(id, drafted.kind, drafted.runs);
            for (const PageDraft::DraftClaim& claim : drafted.claims) {
                NIVLET_IGNORE_STRING_COPY_WARNINGS
                const std::string claimID = "c" + std::to_string(made.claims.size() + 1);
                NIVLET_RESTORE_WARNINGS
                if (const auto* span = claim.anchor.as<PageDraft::DraftClaim::TextSpan>()) {
                    made.claims.emplace_back(claimID, Claim::TextSpan{id, span->start, span->length}, claim.isInference,
                                             claim.sources);
                    if (claim.takeaway) made.takeaways.push_back({*claim.takeaway, position, span->start});
                } else {
                    // A takeaway on a table row has no sentence to rest on and is not kept.
                    const auto& row = *claim.anchor.as<PageDraft::DraftClaim::Row>();
                    made.claims.emplace_back(claimID, Claim::Row{id, row.row}, claim.isInference, claim.sources);
                }
            }
        }
    }
    return made;
}

// The sentence of the block whose range holds the offset, else the block's first; none when the
// block has no sentence.
const ReadingPlan::Sentence* evidence(const ReadingPlan& plan, const TakeawayEntry& entry) {
    const ReadingPlan::Sentence* first = nullptr;
    for (const ReadingPlan::Sentence& sentence : plan.sentences) {
        if (sentence.block != static_cast<std::int64_t>(entry.block)) continue;
        if (!first) first = &sentence;
        if (entry.start >= sentence.range.location && entry.start - sentence.range.location < sentence.range.length)
            return &sentence;
    }
    return first;
}

}  // namespace

std::vector<Block> PageDraft::blocks() const { return assembled(*this).blocks; }

std::vector<Claim> PageDraft::claims() const { return assembled(*this).claims; }

Document PageDraft::document(const UUID& id, std::string title, Date createdAt, std::optional<std::string> app,
                             std::string model, GeneratedPage generated) const {
    DraftAssembly made = assembled(*this);
    Document page(id, std::move(title), Source(Source::Kind::research, std::move(app)), createdAt,
                  std::move(made.blocks), std::nullopt, std::nullopt, std::move(generated), std::move(made.claims));

    const ReadingPlan plan(page, ReadingPlan::Options(600, 150, 900), true);
    std::vector<Salience::Takeaway> takeaways;
    for (const TakeawayEntry& entry : made.takeaways)
        if (const ReadingPlan::Sentence* sentence = evidence(plan, entry)) takeaways.push_back({entry.text, sentence->id});
    page.salience = Salience(gist, std::move(takeaways), std::move(model), Salience::contentHashOf(plan));
    return page;
}

}  // namespace nivlet
