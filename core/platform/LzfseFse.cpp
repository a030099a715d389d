// Compressed LZFSE blocks: literals and (literal length, match length, distance) triples,
// each stream entropy-coded with finite state entropy (tANS) and read backwards from its
// end. Version 1 headers store the tables as plain 16-bit counts; version 2 packs the
// header fields into bit fields and the counts into a small prefix code.

#include <array>
#include <bit>
#include <vector>

#include "platform/LzfseDetail.h"

namespace nivlet::lzfse_detail {

namespace {

struct BlockHeader {
    std::size_t headerSize = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t literalCount = 0, matchCount = 0;
    std::uint32_t literalPayload = 0, lmdPayload = 0;
    int literalBits = 0, lmdBits = 0;  // -7..0: bits missing from the last payload byte
    std::array<std::uint32_t, 4> literalState{};
    std::uint32_t lState = 0, mState = 0, dState = 0;
    std::array<std::uint16_t, kFreqCount> freq{};  // L, M, D, then literal counts
};

std::uint32_t field(std::uint64_t word, int offset, int width) {
    return static_cast<std::uint32_t>((word >> offset) & ((std::uint64_t{1} << width) - 1));
}

std::uint16_t readLe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

BlockHeader readV1Header(std::span<const std::uint8_t> block) {
    if (block.size() < kV1HeaderSize) fail("the stream ends inside a compressed block header");
    const std::uint8_t* p = block.data();
    BlockHeader h;
    h.headerSize = kV1HeaderSize;
    h.rawSize = readLe32(p + 4);
    h.literalCount = readLe32(p + 12);
    h.matchCount = readLe32(p + 16);
    h.literalPayload = readLe32(p + 20);
    h.lmdPayload = readLe32(p + 24);
    h.literalBits = static_cast<std::int32_t>(readLe32(p + 28));
    for (int i = 0; i < 4; ++i) h.literalState[i] = readLe16(p + 32 + 2 * i);
    h.lmdBits = static_cast<std::int32_t>(readLe32(p + 40));
    h.lState = readLe16(p + 44);
    h.mState = readLe16(p + 46);
    h.dState = readLe16(p + 48);
    for (int i = 0; i < kFreqCount; ++i) h.freq[i] = readLe16(p + 50 + 2 * i);
    return h;
}

// The counts' prefix code, read from the low bits: 0b_0 → 0/1 (2 bits), 0b_01 → 2/3
// (3 bits), 0b_011 → 4..7 (5 bits), 0b0111 → 8..23 (8 bits), 0b1111 → 24..1047 (14 bits).
std::uint16_t readCount(std::uint32_t bits, int& width) {
    if ((bits & 1) == 0) return width = 2, (bits >> 1) & 1;
    if ((bits & 2) == 0) return width = 3, 2 + ((bits >> 2) & 1);
    if ((bits & 4) == 0) return width = 5, 4 + ((bits >> 3) & 3);
    if ((bits & 8) == 0) return width = 8, 8 + ((bits >> 4) & 0xF);
    return width = 14, 24 + ((bits >> 4) & 0x3FF);
}

BlockHeader readV2Header(std::span<const std::uint8_t> block) {
    if (block.size() < kV2FixedHeaderSize) fail("the stream ends inside a compressed block header");
    const std::uint8_t* p = block.data();
    const std::uint64_t v0 = readLe64(p + 8), v1 = readLe64(p + 16), v2 = readLe64(p + 24);
    BlockHeader h;
    h.rawSize = readLe32(p + 4);
    h.literalCount = field(v0, 0, 20);
    h.literalPayload = field(v0, 20, 20);
    h.matchCount = field(v0, 40, 20);
    h.literalBits = static_cast<int>(field(v0, 60, 3)) - 7;
    for (int i = 0; i < 4; ++i) h.literalState[i] = field(v1, 10 * i, 10);
    h.lmdPayload = field(v1, 40, 20);
    h.lmdBits = static_cast<int>(field(v1, 60, 3)) - 7;
    h.headerSize = field(v2, 0, 32);
    h.lState = field(v2, 32, 10);
    h.mState = field(v2, 42, 10);
    h.dState = field(v2, 52, 10);
    if (h.headerSize < kV2FixedHeaderSize) fail("a compressed block header declares an impossible size");
    if (h.headerSize > block.size()) fail("the stream ends inside a compressed block header");

    // No count bytes at all means every count is zero (an empty block).
    const std::uint8_t* src = p + kV2FixedHeaderSize;
    const std::uint8_t* const srcEnd = p + h.headerSize;
    if (src == srcEnd) return h;
    std::uint32_t accum = 0;
    int accumBits = 0;
    for (auto& count : h.freq) {
        while (src < srcEnd && accumBits <= 24) {
            accum |= std::uint32_t{*src++} << accumBits;
            accumBits += 8;
        }
        int width = 0;
        count = readCount(accum, width);
        if (width > accumBits) fail("a compressed block's frequency tables are cut short");
        accum >>= width;
        accumBits -= width;
    }
    if (accumBits >= 8 || src != srcEnd) fail("a compressed block's frequency tables do not fill its header");
    return h;
}

// Reads a bit stream backwards from its end: the last byte holds the first bits, high bits
// first. A 64-bit accumulator holds up to 63 unread bits.
class BackwardBits {
public:
    BackwardBits(const std::uint8_t* begin, const std::uint8_t* end, int missingBits) : begin_(begin), pos_(end) {
        // The last byte has only 8 + missingBits valid bits; the rest must be zero.
        const std::size_t first = std::min<std::size_t>(static_cast<std::size_t>(end - begin), missingBits ? 8 : 7);
        load(first);
        const int count = count_ + missingBits;
        if (count < 0 || (count < 64 && (accum_ >> count) != 0)) fail("a compressed block's bit stream is malformed");
        count_ = count;
    }

    std::uint32_t pull(int n) {
        if (n > count_) {
            load(std::min<std::size_t>(static_cast<std::size_t>(pos_ - begin_), (63 - count_) / 8));
            if (n > count_) fail("a compressed block's bit stream ends early");
        }
        return take(n);
    }

    // Tops the accumulator up to at least 56 bits where the stream has them, with one
    // 8-byte read away from the stream's start.
    void refill() {
        const std::size_t bytes = static_cast<std::size_t>(63 - count_) / 8;
        if (bytes == 0) return;
        if (pos_ - begin_ < 8) return load(std::min<std::size_t>(static_cast<std::size_t>(pos_ - begin_), bytes));
        std::uint64_t word;
        std::memcpy(&word, pos_ - 8, 8);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        pos_ -= bytes;
        accum_ = accum_ << (8 * bytes) | word >> (64 - 8 * bytes);
        count_ += static_cast<int>(8 * bytes);
    }
    int available() const { return count_; }

    // The next `n` bits, which the caller has checked are available.
    std::uint32_t take(int n) {
        count_ -= n;
        const std::uint64_t result = accum_ >> count_;
        accum_ &= (std::uint64_t{1} << count_) - 1;
        return static_cast<std::uint32_t>(result);
    }

private:
    void load(std::size_t bytes) {
        std::uint64_t incoming = 0;
        pos_ -= bytes;
        for (std::size_t i = bytes; i-- > 0;) incoming = incoming << 8 | pos_[i];
        if (bytes) accum_ = (bytes == 8 ? 0 : accum_ << (8 * bytes)) | incoming;
        count_ += static_cast<int>(8 * bytes);
    }

    const std::uint8_t* begin_;
    const std::uint8_t* pos_;
    std::uint64_t accum_ = 0;
    int count_ = 0;
};

struct SymbolEntry {
    std::uint8_t symbol = 0;
    std::uint8_t bits = 0;
    std::uint16_t delta = 0;
};

struct ValueEntry {
    std::uint8_t totalBits = 0;  // state bits + extra value bits
    std::uint8_t valueBits = 0;
    std::uint16_t delta = 0;
    std::int32_t base = 0;
};

// Spreads the states over the symbols in order: symbol s with count f owns f consecutive
// states; the first j0 of them read k bits, the rest k - 1, so that every next state lands
// in 0..states-1. Counts summing to more than the state count are refused; states left
// over by a smaller sum decode as symbol 0 back to state 0.
template <typename Visit>
void spreadStates(std::span<const std::uint16_t> freq, unsigned states, const char* table, Visit visit) {
    unsigned sum = 0;
    for (std::uint16_t f : freq) sum += f;
    if (sum > states) fail(std::string("a compressed block's ") + table + " table is invalid");
    const int statesClz = __builtin_clz(states);
    unsigned index = 0;
    for (std::size_t symbol = 0; symbol < freq.size(); ++symbol) {
        const unsigned f = freq[symbol];
        if (f == 0) continue;
        const int k = __builtin_clz(f) - statesClz;
        const unsigned j0 = ((2 * states) >> k) - f;
        for (unsigned j = 0; j < f; ++j, ++index) {
            if (j < j0) {
                visit(index, symbol, k, ((f + j) << k) - states);
            } else {
                visit(index, symbol, k - 1, (j - j0) << (k - 1));
            }
        }
    }
}

std::vector<SymbolEntry> literalTable(std::span<const std::uint16_t> freq) {
    std::vector<SymbolEntry> table(kLiteralStates);
    spreadStates(freq, kLiteralStates, "literal", [&](unsigned i, std::size_t symbol, int bits, unsigned delta) {
        table[i] = {static_cast<std::uint8_t>(symbol), static_cast<std::uint8_t>(bits),
                    static_cast<std::uint16_t>(delta)};
    });
    return table;
}

template <std::size_t N>
std::vector<ValueEntry> valueTable(std::span<const std::uint16_t> freq, unsigned states, const char* name,
                                   const std::array<std::uint8_t, N>& extra, const std::array<std::int32_t, N>& base) {
    std::vector<ValueEntry> table(states);
    spreadStates(freq, states, name, [&](unsigned i, std::size_t symbol, int bits, unsigned delta) {
        table[i] = {static_cast<std::uint8_t>(bits + extra[symbol]), extra[symbol], static_cast<std::uint16_t>(delta),
                    base[symbol]};
    });
    return table;
}

template <bool Checked>
inline std::uint32_t decodeValue(const ValueEntry* table, std::uint32_t& state, BackwardBits& in) {
    const ValueEntry& e = table[state];
    const std::uint32_t bits = Checked ? in.pull(e.totalBits) : in.take(e.totalBits);
    state = e.delta + (bits >> e.valueBits);
    return static_cast<std::uint32_t>(e.base) + (bits & ((1u << e.valueBits) - 1));
}

}  // namespace

std::size_t decodeFseBlock(std::span<const std::uint8_t> block, Output& out) {
    const BlockHeader h = readLe32(block.data()) == kLzfseV1 ? readV1Header(block) : readV2Header(block);

    if (h.literalBits < -7 || h.literalBits > 0 || h.lmdBits < -7 || h.lmdBits > 0)
        fail("a compressed block's bit stream is malformed");
    for (std::uint32_t s : h.literalState)
        if (s >= kLiteralStates) fail("a compressed block starts in an impossible state");
    if (h.lState >= kLStates || h.mState >= kMStates || h.dState >= kDStates)
        fail("a compressed block starts in an impossible state");
    if (h.literalCount > kMaxLiterals || h.matchCount > kMaxMatches)
        fail("a compressed block declares too many literals or matches");
    const std::uint64_t literalEnd = std::uint64_t{h.headerSize} + h.literalPayload;
    const std::uint64_t blockEnd = literalEnd + h.lmdPayload;
    if (blockEnd > block.size()) fail("the stream ends inside a compressed block");

    const std::span<const std::uint16_t> freq(h.freq);
    const auto lTable = valueTable(freq.subspan(0, kLSymbols), kLStates, "length", kLExtraBits, kLBase);
    const auto mTable = valueTable(freq.subspan(kLSymbols, kMSymbols), kMStates, "length", kMExtraBits, kMBase);
    const auto dTable =
        valueTable(freq.subspan(kLSymbols + kMSymbols, kDSymbols), kDStates, "distance", kDExtraBits, kDBase);
    const auto litTable = literalTable(freq.subspan(kLSymbols + kMSymbols + kDSymbols));

    out.beginBlock(h.rawSize);

    // Literals come four interleaved streams at a time, sharing one bit stream; a group of
    // four reads at most 40 bits, so one refill serves it wherever the stream has them. The
    // buffer has room past the last literal for the output's wide copies.
    std::vector<std::uint8_t> literals(((h.literalCount + 3) & ~3u) + Output::kSlack);
    {
        BackwardBits in(block.data() + h.headerSize, block.data() + literalEnd, h.literalBits);
        std::array<std::uint32_t, 4> state = h.literalState;
        const SymbolEntry* const table = litTable.data();
        const auto four = [&]<bool Checked>(std::size_t i) {
            for (int j = 0; j < 4; ++j) {
                const SymbolEntry& e = table[state[j]];
                state[j] = e.delta + (Checked ? in.pull(e.bits) : in.take(e.bits));
                literals[i + j] = e.symbol;
            }
        };
        for (std::size_t i = 0; i < h.literalCount; i += 4) {
            in.refill();
            if (in.available() >= 40) {
                four.template operator()<false>(i);
            } else {
                four.template operator()<true>(i);
            }
        }
    }

    // A triple reads at most 6 + 8, 6 + 11 and 8 + 15 bits.
    constexpr int kTripleBits = 54;
    BackwardBits in(block.data() + literalEnd, block.data() + blockEnd, h.lmdBits);
    std::uint32_t lState = h.lState, mState = h.mState, dState = h.dState;
    std::size_t used = 0, distance = 0;
    const auto triple = [&]<bool Checked>() {
        const std::size_t literalLength = decodeValue<Checked>(lTable.data(), lState, in);
        const std::size_t matchLength = decodeValue<Checked>(mTable.data(), mState, in);
        // A zero distance repeats the previous one.
        if (const std::size_t d = decodeValue<Checked>(dTable.data(), dState, in); d != 0) distance = d;
        if (literalLength > h.literalCount - used) fail("a compressed block uses more literals than it holds");
        out.paddedLiterals(literals.data() + used, literalLength);
        used += literalLength;
        out.match(distance, matchLength);
    };
    for (std::uint32_t i = 0; i < h.matchCount; ++i) {
        in.refill();
        if (in.available() >= kTripleBits) {
            triple.template operator()<false>();
        } else {
            triple.template operator()<true>();
        }
    }
    if (!out.blockComplete()) fail("a compressed block holds less data than its header declares");
    return static_cast<std::size_t>(blockEnd);
}

}  // namespace nivlet::lzfse_detail
