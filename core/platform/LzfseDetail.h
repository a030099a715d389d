#pragma once

// Shared pieces of the LZFSE codec; not for use outside core/platform/Lzfse*.cpp.

#include <algorithm>
#include <initializer_list>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "platform/Lzfse.h"

namespace nivlet::lzfse_detail {

[[noreturn]] inline void fail(const std::string& why) {
    throw LzfseError("The compressed data could not be read: " + why + ".");
}

inline std::uint32_t readLe32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

inline std::uint64_t readLe64(const std::uint8_t* p) {
    return std::uint64_t{readLe32(p)} | std::uint64_t{readLe32(p + 4)} << 32;
}

inline void appendLe32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Block magics, read as little-endian 32-bit words.
inline constexpr std::uint32_t kEndOfStream = 0x24787662;   // "bvx$"
inline constexpr std::uint32_t kUncompressed = 0x2d787662;  // "bvx-"
inline constexpr std::uint32_t kLzfseV1 = 0x31787662;       // "bvx1"
inline constexpr std::uint32_t kLzfseV2 = 0x32787662;       // "bvx2"
inline constexpr std::uint32_t kLzvn = 0x6e787662;          // "bvxn"

// Compressed (FSE-coded) blocks: symbol and state counts of the four tables, and the values
// each length or distance symbol stands for.
inline constexpr int kLSymbols = 20, kMSymbols = 20, kDSymbols = 64, kLiteralSymbols = 256;
inline constexpr int kFreqCount = kLSymbols + kMSymbols + kDSymbols + kLiteralSymbols;
inline constexpr unsigned kLStates = 64, kMStates = 64, kDStates = 256, kLiteralStates = 1024;
// Both counts are 20-bit fields in the packed header; the same bound keeps a version 1
// header from asking for an unbounded literal buffer or loop.
inline constexpr std::uint32_t kMaxLiterals = 1u << 20, kMaxMatches = 1u << 20;
inline constexpr std::size_t kV1HeaderSize = 772;  // the 770 bytes of fields, padded to 4
inline constexpr std::size_t kV2FixedHeaderSize = 32;

inline constexpr std::array<std::uint8_t, kLSymbols> kLExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                             0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
inline constexpr std::array<std::uint8_t, kMSymbols> kMExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                             0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
inline constexpr std::array<std::uint8_t, kDSymbols> kDExtraBits = [] {
    std::array<std::uint8_t, kDSymbols> bits{};
    for (int i = 0; i < kDSymbols; ++i) bits[i] = static_cast<std::uint8_t>(i / 4);
    return bits;
}();

// Symbol i stands for the values base[i] .. base[i] + 2^extra[i] - 1, consecutively.
template <std::size_t N>
constexpr std::array<std::int32_t, N> basesOf(const std::array<std::uint8_t, N>& extra) {
    std::array<std::int32_t, N> base{};
    for (std::size_t i = 1; i < N; ++i) base[i] = base[i - 1] + (std::int32_t{1} << extra[i - 1]);
    return base;
}
inline constexpr auto kLBase = basesOf(kLExtraBits);
inline constexpr auto kMBase = basesOf(kMExtraBits);
inline constexpr auto kDBase = basesOf(kDExtraBits);
static_assert(kLBase[19] == 60 && kMBase[19] == 312 && kDBase[63] == 229372);

// The decoded bytes of a whole stream. Every write is checked against the current block's
// declared size (which was checked against the caller's cap when the block began). The
// buffer is reserved once for what the block headers declare, as far as the input could
// plausibly expand, and otherwise grows with what is actually written, so a header that
// merely claims a huge size costs little until data backs it.
class Output {
public:
    explicit Output(std::size_t cap) : cap_(cap) {}

    // Reserves room for `declared` bytes of output, at most `plausible` of them.
    void expect(std::size_t declared, std::size_t plausible) {
        bytes_.reserve(std::min({declared, plausible, cap_}) + kSlack);
    }

    void beginBlock(std::uint64_t rawSize) {
        if (rawSize > cap_ - pos_) fail("it decodes to more than " + std::to_string(cap_) + " bytes");
        blockEnd_ = pos_ + static_cast<std::size_t>(rawSize);
    }
    bool blockComplete() const { return pos_ == blockEnd_; }
    std::size_t blockRemaining() const { return blockEnd_ - pos_; }
    std::size_t size() const { return pos_; }

    // Room for `n` more bytes of the current block, followed by at least kSlack writable
    // bytes; the caller writes the `n` bytes.
    std::uint8_t* claim(std::size_t n) {
        if (n > blockEnd_ - pos_) fail("a block holds more data than its header declares");
        if (pos_ + n + kSlack > bytes_.size())
            bytes_.resize(std::min(blockEnd_, std::max(pos_ + n, bytes_.size() * 2 + 4096)) + kSlack);
        std::uint8_t* at = bytes_.data() + pos_;
        pos_ += n;
        return at;
    }

    void literals(const std::uint8_t* from, std::size_t n) {
        if (n) std::memcpy(claim(n), from, n);
    }

    // The same, from a source readable kSlack bytes past its `n`: short runs, the usual
    // case, go in one fixed-size copy that the slack absorbs.
    void paddedLiterals(const std::uint8_t* from, std::size_t n) {
        if (n == 0) return;
        std::uint8_t* to = claim(n);
        if (n <= kSlack) {
            std::memcpy(to, from, kSlack);
        } else {
            std::memcpy(to, from, n);
        }
    }

    // Copies `length` bytes starting `distance` bytes back; the source may overlap the
    // destination, which repeats the last `distance` bytes.
    void match(std::size_t distance, std::size_t length) {
        if (length == 0) return;
        if (distance == 0 || distance > pos_) fail("a match points before the start of the data");
        std::uint8_t* to = claim(length);
        const std::uint8_t* from = to - distance;
        if (distance >= 16) {
            // Sixteen or eight bytes at a time, each read lying wholly before its write; the
            // last may run into the slack, which later writes cover.
            for (std::size_t i = 0; i < length; i += 16) std::memcpy(to + i, from + i, 16);
        } else if (distance >= 8) {
            for (std::size_t i = 0; i < length; i += 8) std::memcpy(to + i, from + i, 8);
        } else {
            for (std::size_t i = 0; i < length; ++i) to[i] = from[i];
        }
    }

    Bytes finish() {
        bytes_.resize(pos_);
        return std::move(bytes_);
    }

    // Writable bytes kept past the written end for the wide copies.
    static constexpr std::size_t kSlack = 32;

private:

    Bytes bytes_;
    std::size_t cap_;
    std::size_t pos_ = 0;
    std::size_t blockEnd_ = 0;
};

// Decodes one LZVN payload into the current block of `out`; the payload must end with the
// end-of-stream opcode exactly at its last byte and fill the block exactly.
void decodeLzvn(std::span<const std::uint8_t> payload, Output& out);

// Decodes the FSE-coded block that starts at `block` (magic included) and returns how many
// input bytes it used.
std::size_t decodeFseBlock(std::span<const std::uint8_t> block, Output& out);

// Appends the LZVN opcodes for `data`, ended by the end-of-stream opcode. Matches never
// reach outside `data`.
void encodeLzvn(std::span<const std::uint8_t> data, Bytes& out);

// Appends version 2 compressed blocks for `data` (no end marker), each stored as it is
// where compressing does not shrink it. Matches may reach into earlier blocks of the call.
void encodeFseBlocks(std::span<const std::uint8_t> data, Bytes& out);

}  // namespace nivlet::lzfse_detail
