#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "reading/ReadingPlan.h"

namespace nivlet {

// Where a model's quote stands in a plan. Kept beside the plan rather than in it: only the
// writers that check quotes need them.

// The sentence of the block (a position in the document's blocks) that holds the quote: the
// first whose text holds it with white space runs made single spaces, else the first holding
// each of its first three words, else the block's first sentence; absent when the block has no
// sentence.
const ReadingPlan::Sentence* sentenceHolding(const ReadingPlan& plan, std::string_view quote, std::int64_t block);

// The words of `sentence` that the first literal occurrence of `quote` in its text touches,
// measured from where that text begins in its block (after the span's leading white space,
// which may come before punctuation); absent when the quote is not there or covers no word.
std::optional<WordRange> wordRangeOfQuote(const ReadingPlan& plan, std::string_view quote,
                                          const ReadingPlan::Sentence& sentence);

// Where an answer given beside a block of the plan's document belongs: the quote's words in the
// first of the block's sentences that holds them; without a quote, or when none holds it, the
// block's first sentence; for a block without sentences, the whole block. Absent for an id no
// block has.
std::optional<WordRange> wordRangeInBlock(const ReadingPlan& plan, std::string_view blockID,
                                          const std::optional<std::string>& quote);

}  // namespace nivlet
