#include <algorithm>

#include "reading/ReadingPlan.h"

namespace nivlet {

std::optional<RevisionSummary> ReadingPlan::revisionSummary(const std::set<std::string>& revised) const {
    if (revised.empty()) return std::nullopt;
    const auto& blocks = document.blocks;
    const std::size_t n = blocks.size();
    std::vector<bool> isRevised(n);
    std::vector<std::size_t> revisedBefore(n + 1, 0);  // prefix counts: revised blocks below each index
    for (std::size_t i = 0; i < n; ++i) {
        isRevised[i] = revised.contains(blocks[i].id);
        revisedBefore[i + 1] = revisedBefore[i] + (isRevised[i] ? 1 : 0);
    }

    // A heading's own section runs to the next heading of its level or above (or the end). The
    // ends of all of them come from one pass from the back with a stack of headings whose
    // levels rise towards the top, so a long document costs linear time.
    std::vector<std::size_t> sectionEnd(n, n);
    std::vector<std::size_t> open;
    for (std::size_t i = n; i-- > 0;) {
        const auto* heading = blocks[i].kind.as<Block::Kind::Heading>();
        if (!heading) continue;
        while (!open.empty() && blocks[open.back()].kind.as<Block::Kind::Heading>()->level > heading->level)
            open.pop_back();
        sectionEnd[i] = open.empty() ? n : open.back();
        open.push_back(i);
    }

    RevisionSummary summary;
    std::vector<bool> covered(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!isRevised[i] || covered[i] || !blocks[i].isHeading()) continue;
        const std::size_t end = sectionEnd[i];
        if (revisedBefore[end] - revisedBefore[i] != end - i) continue;  // not wholly new
        summary.newHeadings.push_back(static_cast<std::int64_t>(i));
        std::fill(covered.begin() + static_cast<std::ptrdiff_t>(i), covered.begin() + static_cast<std::ptrdiff_t>(end),
                  true);
    }
    for (std::size_t i = 0; i < n; ++i)
        if (isRevised[i] && !covered[i]) summary.blocks.push_back(static_cast<std::int64_t>(i));

    summary.stops = summary.newHeadings;
    for (std::size_t k = 0; k < summary.blocks.size(); ++k)
        if (k == 0 || summary.blocks[k] != summary.blocks[k - 1] + 1) summary.stops.push_back(summary.blocks[k]);
    std::sort(summary.stops.begin(), summary.stops.end());

    summary.editedSections = sectionsHolding(summary.blocks);
    for (const Section& section : sections)
        if (std::binary_search(summary.newHeadings.begin(), summary.newHeadings.end(), section.blocks.lower))
            summary.newSections.push_back(section.index);
    return summary;
}

std::optional<RevisionSummary> ReadingPlan::revisionSummary() const { return revisionSummary(document.revisedBlocks()); }

std::vector<std::int64_t> ReadingPlan::sectionsHolding(const std::vector<std::int64_t>& blocks) const {
    std::vector<std::int64_t> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::int64_t> out;
    for (const Section& section : sections) {
        const auto at = std::lower_bound(sorted.begin(), sorted.end(), section.blocks.lower);
        if (at != sorted.end() && *at < section.blocks.upper) out.push_back(section.index);
    }
    return out;
}

}  // namespace nivlet
