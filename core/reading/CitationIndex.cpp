/*
 * Places the claims of a document at the sentence, table row or block they are anchored to, and
 * finds them again from there. `make` fills the maps, which hold positions in `claims`, so a
 * copied index still works, while the pointers the lookups return end with the index they came
 * from. A claim that finds no place stays reachable by id, and tokenOf leads from a claim back to
 * a token of the plan.
 */
#include "reading/CitationIndex.h"

#include <algorithm>

namespace nivlet {

namespace {

const Claim* lookup(const std::vector<Claim>& claims, const std::map<std::int64_t, std::size_t>& map,
                    std::int64_t key) {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &claims[found->second];
}

// The first sentence of a block's sentences (in plan order) whose range holds the offset. The
// ranges of a block's sentences follow each other, so their ends never fall.
std::optional<std::int64_t> sentenceHolding(const std::vector<const ReadingPlan::Sentence*>& sentences,
                                            std::int64_t offset) {
    // Skips the sentences that end at or before the offset. With ranges 0 to 10 and 11 to 20,
    // offset 11 finds the second, while 10 falls in the gap and finds none.
    auto at = std::partition_point(sentences.begin(), sentences.end(),
                                   [&](const ReadingPlan::Sentence* s) { return s->range.end() <= offset; });
    for (; at != sentences.end() && (*at)->range.location <= offset; ++at)
        if (offset < (*at)->range.end()) return (*at)->index;
    return std::nullopt;
}

}  // namespace

std::optional<CitationIndex> CitationIndex::make(const ReadingPlan& plan) {
    const Document& document = plan.document;
    if (!document.claims || document.claims->empty()) return std::nullopt;
    CitationIndex index(*document.claims);
    for (std::size_t b = 0; b < document.blocks.size(); ++b)
        index.blockOf.try_emplace(document.blocks[b].id, static_cast<std::int64_t>(b));
    std::map<std::int64_t, std::vector<const ReadingPlan::Sentence*>> sentencesOfBlock;
    for (const auto& sentence : plan.sentences) sentencesOfBlock[sentence.block].push_back(&sentence);

    for (std::size_t c = 0; c < index.claims.size(); ++c) {
        const Claim& claim = index.claims[c];
        const auto block = index.blockIndex(claim);
        if (!block) continue;  // reachable by id only
        if (const auto* row = claim.anchor.as<Claim::Row>()) {
            // Plain assignment lets a later claim on the same row replace an earlier one; the
            // sentence and block maps do the same.
            index.byRow[*block][row->row] = c;
            continue;
        }
        // What is not a row is taken as a text span without a test, so a new anchor kind needs its
        // own branch above.
        const auto& span = *claim.anchor.as<Claim::TextSpan>();
        const auto sentences = sentencesOfBlock.find(*block);
        if (sentences == sentencesOfBlock.end()) {
            index.byBlock[*block] = c;
        } else if (const auto sentence = sentenceHolding(sentences->second, span.start)) {
            index.bySentence[*sentence] = c;
            // Kept even when a later claim takes over the sentence in `bySentence`, so tokenOf
            // still finds the place of both.
            index.sentenceOf[claim.id] = *sentence;
        }
    }
    return index;
}

std::optional<std::int64_t> CitationIndex::blockIndex(const Claim& claim) const {
    const auto found = blockOf.find(claim.anchor.block());
    if (found == blockOf.end()) return std::nullopt;
    return found->second;
}

const Claim* CitationIndex::claimOfSentence(std::int64_t sentence) const { return lookup(claims, bySentence, sentence); }

const Claim* CitationIndex::claimOfRow(std::int64_t block, std::int64_t row) const {
    const auto rows = byRow.find(block);
    return rows == byRow.end() ? nullptr : lookup(claims, rows->second, row);
}

const Claim* CitationIndex::claimOfBlock(std::int64_t block) const { return lookup(claims, byBlock, block); }

const Claim* CitationIndex::claimWithID(std::string_view id) const {
    const auto found = std::find_if(claims.begin(), claims.end(), [&](const Claim& c) { return c.id == id; });
    return found == claims.end() ? nullptr : &*found;
}

std::vector<Claim> CitationIndex::claimsIn(const ReadingPlan::Section& section) const {
    std::vector<Claim> out;
    for (const Claim& claim : claims)
        if (const auto block = blockIndex(claim); block && section.blocks.contains(*block)) out.push_back(claim);
    return out;
}

std::optional<std::int64_t> CitationIndex::tokenOf(const Claim& claim, const ReadingPlan& plan) const {
    if (const auto found = sentenceOf.find(claim.id); found != sentenceOf.end()) {
        if (found->second >= static_cast<std::int64_t>(plan.sentences.size())) return std::nullopt;  // another plan
        return plan.sentences[static_cast<std::size_t>(found->second)].tokens.lower;
    }
    // Claims on rows, on whole blocks or on an offset between sentences begin at the first token
    // of their block.
    const auto block = blockIndex(claim);
    if (!block) return std::nullopt;
    // Tokens follow their blocks in order.
    const auto token = std::partition_point(plan.tokens.begin(), plan.tokens.end(),
                                            [&](const ReadingPlan::Token& t) { return t.block < *block; });
    // For a block without tokens the search stops at a later one: with tokens of blocks 0, 0 and
    // 2, block 1 lands on the third, which is not its own.
    if (token == plan.tokens.end() || token->block != *block) return std::nullopt;
    return token->index;
}

}  // namespace nivlet
