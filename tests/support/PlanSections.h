#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reading/ReadingPlan.h"

namespace nivlet::test {

// Replaces the plan's sections with sections cut at the given positions, each position counting
// tokens, blocks and sentences alike (as in a plan of one-word or one-sentence blocks).
inline void cutSections(ReadingPlan& plan, const std::vector<std::int64_t>& cuts) {
    plan.sections.clear();
    std::int64_t start = 0;
    for (std::int64_t end : cuts) {
        const IndexSpan span{start, end};
        plan.sections.emplace_back(static_cast<std::int64_t>(plan.sections.size()), std::nullopt, span, span,
                                   end - start, span, std::vector<std::string>{},
                                   std::vector<std::optional<std::int64_t>>{}, std::vector<ReadingPlan::Term>{},
                                   std::nullopt, std::nullopt);
        start = end;
    }
}

}  // namespace nivlet::test
