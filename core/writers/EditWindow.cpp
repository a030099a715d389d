#include <algorithm>

#include "writers/EditWriter.h"

namespace nivlet {

namespace {

// The targets [start, end) with up to `around` blocks on each side as context, cut at the
// document's ends.
EditWriter::Window window(const Document& document, std::int64_t start, std::int64_t end) {
    const auto count = static_cast<std::int64_t>(document.blocks.size());
    start = std::clamp<std::int64_t>(start, 0, count);
    end = std::clamp<std::int64_t>(end, start, count);
    EditWriter::Window made;
    if (start == end) return made;
    const auto at = [&](std::int64_t index) { return document.blocks.begin() + index; };
    made.targets.assign(at(start), at(end));
    made.context.assign(at(std::max<std::int64_t>(0, start - EditWriter::around)), at(start));
    made.context.insert(made.context.end(), at(end), at(std::min(count, end + EditWriter::around)));
    return made;
}

bool inPlan(const ReadingPlan& plan, std::int64_t token) {
    return token >= 0 && token < static_cast<std::int64_t>(plan.tokens.size());
}

}  // namespace

EditWriter::Window EditWriter::blocks(const std::optional<WordRange>& range, const ReadingPlan::Section* section,
                                      const ReadingPlan& plan) {
    IndexSpan span;
    if (range && inPlan(plan, range->first) && inPlan(plan, range->last))
        span = {plan.tokens[range->first].block, plan.tokens[range->last].block + 1};
    else if (section)
        span = section->blocks;
    if (span.empty()) return {};
    return window(plan.document, span.lower, std::min(span.upper, span.lower + maxBlocks));
}

EditWriter::Window EditWriter::blocksAround(const WordRange& range, const ReadingPlan& plan) {
    const auto count = static_cast<std::int64_t>(plan.document.blocks.size());
    if (!inPlan(plan, range.first) || !inPlan(plan, range.last) || count == 0) return {};
    const std::int64_t first = plan.tokens[range.first].block;
    const std::int64_t spanned = plan.tokens[range.last].block - first + 1;
    // A range ending in an earlier block than it starts names no blocks.
    if (spanned < 1) return {};
    IndexSpan section{0, count};
    if (const ReadingPlan::Section* holding = plan.section(range.first)) section = holding->blocks;

    const std::int64_t size = std::min(std::max(spanned, section.count()), maxBlocks);
    std::int64_t start = first;
    if (spanned < maxBlocks && spanned < section.count()) {
        // Centred on the range, kept inside the section.
        start = std::min(std::max(first - (size - spanned) / 2, section.lower), section.upper - size);
        start = std::max(start, section.lower);
    }
    return window(plan.document, start, std::min(start + size, count));
}

}  // namespace nivlet
