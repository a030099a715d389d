#pragma once

// The match search both encoders share: a hash of the next four bytes heads a chain of
// earlier positions with the same hash, walked to a bounded depth.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace nivlet::lzfse_detail {

struct Match {
    std::size_t length = 0;
    std::size_t distance = 0;
};

class MatchFinder {
public:
    // Tables grow with the input up to their caps, so a small document does not pay for
    // clearing tables sized for megabytes.
    MatchFinder(std::span<const std::uint8_t> data, std::size_t maxDistance);

    // Positions from which four bytes can be hashed; the search stops before the others.
    std::size_t searchEnd() const { return searchEnd_; }

    // The longest match at `pos`, trying `previous` (the last distance used) first since
    // repeating it costs less; then records `pos`.
    Match longestAt(std::size_t pos, std::size_t previous);

    // Records the positions a match covers, so later searches find them.
    void recordUpTo(std::size_t from, std::size_t to);

private:
    std::uint32_t hashAt(std::size_t pos) const;
    void record(std::size_t pos);
    std::size_t commonLength(std::size_t a, std::size_t b) const;

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t searchEnd_;
    std::size_t maxDistance_;
    int hashBits_ = 8;
    std::size_t chainMask_ = 0xFF;
    std::vector<std::int32_t> head_;
    // Entries are written when their position is recorded and read only for recorded
    // positions, so the chain needs no clearing.
    std::unique_ptr<std::int32_t[]> chain_;
};

}  // namespace nivlet::lzfse_detail
