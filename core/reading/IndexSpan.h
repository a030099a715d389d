#pragma once

#include <cstdint>
#include <tuple>

namespace nivlet {

// A half-open range of indices (of tokens, blocks, sentences or UTF-16 units).
struct IndexSpan {
    std::int64_t lower = 0;
    std::int64_t upper = 0;

    std::int64_t count() const { return upper - lower; }
    bool empty() const { return upper <= lower; }
    bool contains(std::int64_t index) const { return index >= lower && index < upper; }
    auto fields() const { return std::tie(lower, upper); }
    bool operator==(const IndexSpan&) const = default;
};

}  // namespace nivlet
