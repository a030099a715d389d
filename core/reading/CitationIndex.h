#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Claim.h"
#include "reading/ReadingPlan.h"

namespace nivlet {

// The claims of a written page by the places the reader shows them at: a sentence, a row of a
// table, or a whole block without sentences (a card). Built once per plan; of several claims on
// one place the last in stored order is the one found there.
struct CitationIndex {
    std::vector<Claim> claims;                                        // in stored order
    std::map<std::int64_t, std::size_t> bySentence;                   // sentence index → claim
    std::map<std::int64_t, std::map<std::int64_t, std::size_t>> byRow;  // block index → row → claim
    std::map<std::int64_t, std::size_t> byBlock;                      // block without sentences → claim
    std::map<std::string, std::int64_t, std::less<>> blockOf;         // block id → index (first wins)
    std::map<std::string, std::int64_t, std::less<>> sentenceOf;      // claim id → sentence it was placed in

    // Absent when the document has no claims.
    static std::optional<CitationIndex> make(const ReadingPlan& plan);

    const Claim* claimOfSentence(std::int64_t sentence) const;
    const Claim* claimOfRow(std::int64_t block, std::int64_t row) const;
    const Claim* claimOfBlock(std::int64_t block) const;
    const Claim* claimWithID(std::string_view id) const;
    // The claims, in stored order, anchored in a block of the section.
    std::vector<Claim> claimsIn(const ReadingPlan::Section& section) const;
    // The token a claim begins at, in the plan the index was built from.
    std::optional<std::int64_t> tokenOf(const Claim& claim, const ReadingPlan& plan) const;

private:
    explicit CitationIndex(std::vector<Claim> claims) : claims(std::move(claims)) {}
    std::optional<std::int64_t> blockIndex(const Claim& claim) const;
};

}  // namespace nivlet
