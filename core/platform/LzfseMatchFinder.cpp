#include "platform/LzfseMatchFinder.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

namespace nivlet::lzfse_detail {

namespace {

constexpr int kMaxHashBits = 16;

// Tables above this size (up to kHugePage) take a block of kHugePage bytes, aligned to its size.
constexpr std::size_t kMappedTables = std::size_t{256} << 10;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

void* mapHugePage() {
    // Twice the size, then the ends cut off, leaves one aligned block.
    void* const mapped = mmap(nullptr, 2 * kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    auto* const start = static_cast<char*>(mapped);
    const std::size_t before = (kHugePage - reinterpret_cast<std::uintptr_t>(start) % kHugePage) % kHugePage;
    char* const block = start + before;
    if (before > 0) munmap(start, before);
    munmap(block + kHugePage, kHugePage - before);
#ifdef MADV_HUGEPAGE
    madvise(block, kHugePage, MADV_HUGEPAGE);  // advice: without a huge page the block works the same
#endif
    return block;
}

}  // namespace

MatchTables::~MatchTables() { release(); }

void MatchTables::release() {
    if (mapped_) {
        munmap(memory_, kHugePage);
    } else {
        delete[] memory_;
    }
    memory_ = nullptr;
    capacity_ = 0;
    mapped_ = false;
}

std::int32_t* MatchTables::reserve(std::size_t entries) {
    if (entries <= capacity_) return memory_;
    release();
    const std::size_t bytes = entries * sizeof(std::int32_t);
    if (bytes > kMappedTables && bytes <= kHugePage) {
        memory_ = static_cast<std::int32_t*>(mapHugePage());
        mapped_ = true;
        capacity_ = kHugePage / sizeof(std::int32_t);
    } else {
        memory_ = new std::int32_t[entries];
        capacity_ = entries;
    }
    return memory_;
}

MatchFinder::MatchFinder(std::span<const std::uint8_t> data, std::size_t maxDistance, const MatchSearch& search,
                         MatchTables& tables)
    : data_(data.data()), size_(data.size()), readBytes_(search.hashedBytes == 4 ? 4 : 8),
      searchEnd_(data.size() >= readBytes_ ? data.size() - readBytes_ + 1 : 0), maxDistance_(maxDistance),
      search_(search) {
    while (hashBits_ < kMaxHashBits && (std::size_t{2} << hashBits_) < size_) ++hashBits_;
    // The chain must reach back maxDistance positions without wrapping onto live entries.
    while (chainMask_ < maxDistance_ && chainMask_ + 1 < size_) chainMask_ = chainMask_ << 1 | 1;
    const std::size_t heads = std::size_t{1} << hashBits_;
    head_ = tables.reserve(heads + chainMask_ + 1);
    chain_ = head_ + heads;
    std::fill(head_, chain_, -1);
}

// Reads readBytes_ bytes at `pos`, which searchEnd_ keeps inside the data.
std::uint32_t MatchFinder::hashAt(std::size_t pos) const {
    if (readBytes_ == 4) {
        std::uint32_t v;
        std::memcpy(&v, data_ + pos, 4);
        return (v * 2654435761u) >> (32 - hashBits_);
    }
    std::uint64_t v;
    std::memcpy(&v, data_ + pos, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    // Shifting out the top bytes keeps the first hashedBytes in memory order.
    const std::uint64_t key = v << (64 - 8 * search_.hashedBytes);
    return static_cast<std::uint32_t>((key * 0xCF1BBCDCB7A56463ull) >> (64 - hashBits_));
}

void MatchFinder::record(std::size_t pos) {
    const std::uint32_t h = hashAt(pos);
    chain_[pos & chainMask_] = head_[h];
    head_[h] = static_cast<std::int32_t>(pos);
}

void MatchFinder::recordUpTo(std::size_t from, std::size_t to) {
    const std::size_t stop = std::min(to, searchEnd_);
    if (stop > from && stop - from > 2 * search_.recordedEdge) {
        for (std::size_t pos = from; pos < from + search_.recordedEdge; ++pos) record(pos);
        from = stop - search_.recordedEdge;
    }
    for (std::size_t pos = from; pos < stop; ++pos) record(pos);
}

std::size_t MatchFinder::commonLength(std::size_t a, std::size_t b) const {
    const std::size_t start = a;
    while (size_ - a >= 8) {
        std::uint64_t x, y;
        std::memcpy(&x, data_ + a, 8);
        std::memcpy(&y, data_ + b, 8);
        if (x != y) return a - start + static_cast<std::size_t>(__builtin_ctzll(x ^ y) >> 3);
        a += 8;
        b += 8;
    }
    while (a < size_ && data_[a] == data_[b]) ++a, ++b;
    return a - start;
}

Match MatchFinder::longestAt(std::size_t pos, std::size_t previous) {
    Match best;
    if (previous != 0 && previous <= pos) best = {commonLength(pos, pos - previous), previous};
    std::int32_t candidate = head_[hashAt(pos)];
    // The walk waits on memory at every candidate. Meanwhile the next position's first
    // candidate can be fetched: after a literal that position is searched next.
    if (pos + 1 < searchEnd_) {
        if (const std::int32_t ahead = head_[hashAt(pos + 1)]; ahead >= 0) {
            __builtin_prefetch(chain_ + (static_cast<std::size_t>(ahead) & chainMask_));
            __builtin_prefetch(data_ + ahead);
        }
    }
    for (int depth = search_.depth; candidate >= 0 && depth > 0 && best.length < search_.enoughLength; --depth) {
        const auto c = static_cast<std::size_t>(candidate);
        if (c >= pos || pos - c > maxDistance_) break;
        if (pos + best.length < size_ && data_[c + best.length] == data_[pos + best.length]) {
            const std::size_t length = commonLength(pos, c);
            if (length > best.length) best = {length, pos - c};
        }
        const std::int32_t next = chain_[c & chainMask_];
        if (next >= candidate) break;  // an entry overwritten by a later position
        candidate = next;
    }
    record(pos);
    return best;
}

}  // namespace nivlet::lzfse_detail
