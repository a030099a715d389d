#pragma once

// The match search both encoders share: a hash of the next few bytes heads a chain of
// earlier positions with the same hash, walked to a bounded depth.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

namespace nivlet::lzfse_detail {

// How hard the search tries. Most of its time goes to waiting on memory for each candidate
// (its chain entry and its bytes), so the depth trades speed for size almost linearly.
// Hashing five bytes rather than four keeps the chains free of four-byte coincidences,
// rarely worth a match in a compressed block, which buys back most of what a shorter walk
// loses. Of a long match, only the first and last `recordedEdge` positions need recording:
// the middle of a long repeat is found again through its start. A match of `enoughLength`
// ends the walk: a longer one saves few bits more, and document JSON is full of long repeats
// (keys, markup, running text copied between blocks) whose chains are the longest.
struct MatchSearch {
    int depth;
    std::size_t hashedBytes;  // 4 to 8
    std::size_t recordedEdge;
    std::size_t enoughLength;
};

// Small inputs (LZVN blocks) can afford the thorough walk.
inline constexpr MatchSearch kThoroughSearch{16, 4, std::numeric_limits<std::size_t>::max() / 4,
                                             std::numeric_limits<std::size_t>::max()};
// Compressed blocks: about a quarter faster than the thorough walk on document JSON, for streams
// about 1 % larger.
inline constexpr MatchSearch kFastSearch{10, 5, 16, 64};

struct Match {
    std::size_t length = 0;
    std::size_t distance = 0;
};

// Shorter matches cost both encoders more bits than the literals they replace (LZVN still takes
// three bytes at the distance it used last).
inline constexpr std::size_t kMinMatch = 4;

// The memory of a search's tables, which a caller keeps between searches to reuse it: tables
// allocated for each call are, above glibc's mmap threshold, mapped afresh and faulted in a
// page at a time on every call. Whatever the input, the tables hold at most 2^16 hash heads
// and a chain entry per position of the longest reach (2^18 for compressed blocks), 1.25 MiB;
// tables of more than 256 KiB take one block of 2 MiB, in a huge page where the kernel grants
// one, so that even a process's first search takes one fault for them instead of hundreds.
class MatchTables {
public:
    MatchTables() = default;
    MatchTables(const MatchTables&) = delete;
    MatchTables& operator=(const MatchTables&) = delete;
    ~MatchTables();

    // Room for `entries` entries, the memory of an earlier call when it is large enough;
    // its contents are whatever that call left.
    std::int32_t* reserve(std::size_t entries);

private:
    void release();

    std::int32_t* memory_ = nullptr;
    std::size_t capacity_ = 0;  // entries
    bool mapped_ = false;
};

class MatchFinder {
public:
    // Tables grow with the input up to their caps, so a small document does not pay for
    // clearing tables sized for megabytes; `tables` lends their memory.
    MatchFinder(std::span<const std::uint8_t> data, std::size_t maxDistance, const MatchSearch& search,
                MatchTables& tables);

    // Positions from which the hashed bytes can be read; the search stops before the others.
    std::size_t searchEnd() const { return searchEnd_; }

    // The longest match at `pos`, trying `previous` (the last distance used) first since
    // repeating it costs less; then records `pos`.
    Match longestAt(std::size_t pos, std::size_t previous);

    // Records the positions a match covers, so later searches find them (of a long match,
    // the first and last few only).
    void recordUpTo(std::size_t from, std::size_t to);

private:
    std::uint32_t hashAt(std::size_t pos) const;
    void record(std::size_t pos);
    std::size_t commonLength(std::size_t a, std::size_t b) const;

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t readBytes_;
    std::size_t searchEnd_;
    std::size_t maxDistance_;
    MatchSearch search_;
    int hashBits_ = 8;
    std::size_t chainMask_ = 0xFF;
    std::int32_t* head_;
    // Entries are written when their position is recorded and read only for recorded
    // positions, so the chain needs no clearing, not even of an earlier search's entries.
    std::int32_t* chain_;
};

}  // namespace nivlet::lzfse_detail
