// Encoder of compressed (version 2) blocks: a greedy parse into (literal length, match
// length, distance) triples, then each stream coded with tables built from its own counts.
// The coder runs backwards over the symbols, because the decoder reads the bit stream from
// its end; the state it finishes in is the decoder's starting state, stored in the header.

#include <algorithm>
#include <vector>

#include "platform/LzfseDetail.h"
#include "platform/LzfseMatchFinder.h"

namespace nivlet::lzfse_detail {

namespace {

// Per-block limits that decoders with fixed buffers rely on.
constexpr std::size_t kBlockLiterals = 40000;
constexpr std::size_t kBlockMatches = 10000;
constexpr std::uint32_t kMaxL = kLBase[kLSymbols - 1] + (1u << kLExtraBits[kLSymbols - 1]) - 1;  // 315
constexpr std::uint32_t kMaxM = kMBase[kMSymbols - 1] + (1u << kMExtraBits[kMSymbols - 1]) - 1;  // 2359
constexpr std::uint32_t kMaxD = kDBase[kDSymbols - 1] + (1u << kDExtraBits[kDSymbols - 1]) - 1;  // 262139
constexpr std::size_t kMinMatch = 4;

// The symbol whose range holds `value`: the last base not above it.
template <std::size_t N>
int symbolOf(const std::array<std::int32_t, N>& base, std::uint32_t value) {
    const auto above = std::upper_bound(base.begin(), base.end(), static_cast<std::int32_t>(value));
    return static_cast<int>(above - base.begin()) - 1;
}

// Scales counts to frequencies summing to exactly `states`, keeping every used symbol.
void normalize(std::span<const std::uint32_t> counts, unsigned states, std::span<std::uint16_t> freq) {
    std::uint64_t total = 0;
    for (std::uint32_t c : counts) total += c;
    if (total == 0) return;
    long assigned = 0;
    for (std::size_t s = 0; s < counts.size(); ++s) {
        if (counts[s] == 0) continue;
        freq[s] = static_cast<std::uint16_t>(std::max<std::uint64_t>(1, counts[s] * std::uint64_t{states} / total));
        assigned += freq[s];
    }
    long excess = assigned - static_cast<long>(states);
    while (excess != 0) {
        const auto largest = static_cast<std::size_t>(std::max_element(freq.begin(), freq.end()) - freq.begin());
        if (excess < 0) {
            freq[largest] = static_cast<std::uint16_t>(freq[largest] - excess);
            excess = 0;
        } else {
            const long take = std::min<long>(excess, std::max<long>(1, (freq[largest] - 1) / 2));
            freq[largest] = static_cast<std::uint16_t>(freq[largest] - take);
            excess -= take;
        }
    }
}

// Writes values low bits first; the decoder's backward reader sees them in reverse.
class BitWriter {
public:
    explicit BitWriter(Bytes& out) : out_(out) {
        // Leading zero bytes are never read; they let a decoder that refills whole words
        // stay inside the payload.
        out_.insert(out_.end(), 8, 0);
    }
    // At most 32 bits at a time; whole bytes go out four at a time.
    void write(std::uint32_t value, int bits) {
        accum_ |= std::uint64_t{value} << count_;
        count_ += bits;
        if (count_ >= 32) {
            const std::size_t at = out_.size();
            out_.resize(at + 4);
            for (int i = 0; i < 4; ++i) out_[at + i] = static_cast<std::uint8_t>(accum_ >> (8 * i));
            accum_ >>= 32;
            count_ -= 32;
        }
    }
    // Flushes the last partial byte; returns how many of its bits are unused, as the
    // header's negative count.
    int finish() {
        for (; count_ >= 8; count_ -= 8, accum_ >>= 8) out_.push_back(static_cast<std::uint8_t>(accum_));
        if (count_ == 0) return 0;
        out_.push_back(static_cast<std::uint8_t>(accum_));
        return count_ - 8;
    }

private:
    Bytes& out_;
    std::uint64_t accum_ = 0;
    int count_ = 0;
};

// The encoding side of the decoder's state spread (see spreadStates in LzfseFse.cpp).
class SymbolCoder {
public:
    SymbolCoder(std::span<const std::uint16_t> freq, unsigned states) : states_(states), symbols_(freq.size()) {
        unsigned start = 0;
        for (std::size_t s = 0; s < freq.size(); ++s) {
            Symbol& sym = symbols_[s];
            sym.f = freq[s];
            sym.start = start;
            start += sym.f;
            if (sym.f == 0) continue;
            sym.k = __builtin_clz(sym.f) - __builtin_clz(states);
            sym.j0 = ((2 * states) >> sym.k) - sym.f;
        }
    }

    // From the state the decoder reaches after `symbol` to the state it must be in before:
    // returns the bits that take it there and their count.
    void encode(std::size_t symbol, std::uint32_t& state, std::uint32_t& bits, int& count) const {
        const Symbol& s = symbols_[symbol];
        unsigned j;
        if (s.k == 0) {
            j = state;
            bits = 0;
            count = 0;
        } else if (state < ((s.f - s.j0) << (s.k - 1))) {
            j = s.j0 + (state >> (s.k - 1));
            count = s.k - 1;
            bits = state - ((j - s.j0) << (s.k - 1));
        } else {
            j = ((state + states_) >> s.k) - s.f;
            count = s.k;
            bits = state - (((s.f + j) << s.k) - states_);
        }
        state = s.start + j;
    }

private:
    struct Symbol {
        unsigned f = 0, start = 0, j0 = 0;
        int k = 0;
    };
    unsigned states_;
    std::vector<Symbol> symbols_;
};

// The header's prefix code for one frequency; see readCount.
void writeCount(BitWriter& w, unsigned v) {
    if (v < 2) return w.write(v << 1, 2);
    if (v < 4) return w.write(((v - 2) << 2) | 1, 3);
    if (v < 8) return w.write(((v - 4) << 3) | 3, 5);
    if (v < 24) return w.write(((v - 8) << 4) | 7, 8);
    w.write(((v - 24) << 4) | 15, 14);
}

void appendLe64(Bytes& out, std::uint64_t v) {
    appendLe32(out, static_cast<std::uint32_t>(v));
    appendLe32(out, static_cast<std::uint32_t>(v >> 32));
}

struct Triple {
    std::uint32_t l, m, d;  // d = 0: the previous distance of the block
};

class BlockBuilder {
public:
    explicit BlockBuilder(Bytes& out) : out_(out) {
        literals_.reserve(kBlockLiterals);
        triples_.reserve(kBlockMatches);
    }

    // Literals, then a match (possibly empty) at `distance`, split to fit the symbols.
    // Literal runs too long for one triple go out as literal-only triples first.
    void add(const std::uint8_t* lit, std::size_t l, std::size_t m, std::uint32_t distance) {
        while (l > kMaxL) {
            push(lit, kMaxL, 0, distance);
            lit += kMaxL;
            l -= kMaxL;
        }
        do {
            const std::size_t first = std::min<std::size_t>(m, kMaxM);
            push(lit, l, first, distance);
            l = 0;
            m -= first;
        } while (m > 0);
    }

    void flush() {
        if (triples_.empty()) return;
        writeBlock();
        literals_.clear();
        triples_.clear();
        raw_ = 0;
        previous_ = 0;
    }

private:
    void push(const std::uint8_t* lit, std::size_t l, std::size_t m, std::uint32_t distance) {
        if (literals_.size() + l + 4 > kBlockLiterals || triples_.size() + 1 > kBlockMatches) flush();
        if (raw_ == 0) blockStart_ = lit;  // a block's bytes are one run of the input
        literals_.insert(literals_.end(), lit, lit + l);
        // A literal-only triple still carries a distance; 1 is always valid after its
        // literals, and never leaves the block's first distance as "the previous one".
        if (m == 0) distance = 1;
        const std::uint32_t d = distance == previous_ ? 0 : distance;
        previous_ = distance;
        triples_.push_back({static_cast<std::uint32_t>(l), static_cast<std::uint32_t>(m), d});
        raw_ += l + m;
    }

    void writeBlock() {
        const std::size_t literalCount = literals_.size();
        literals_.resize((literalCount + 3) & ~std::size_t{3}, 0);

        std::array<std::uint32_t, kFreqCount> counts{};
        std::uint32_t* const lCounts = counts.data();
        std::uint32_t* const mCounts = lCounts + kLSymbols;
        std::uint32_t* const dCounts = mCounts + kMSymbols;
        std::uint32_t* const litCounts = dCounts + kDSymbols;
        for (const Triple& t : triples_) {
            ++lCounts[symbolOf(kLBase, t.l)];
            ++mCounts[symbolOf(kMBase, t.m)];
            ++dCounts[symbolOf(kDBase, t.d)];
        }
        for (std::uint8_t b : literals_) ++litCounts[b];
        std::array<std::uint16_t, kFreqCount> freq{};
        const std::span<const std::uint32_t> c(counts);
        const std::span<std::uint16_t> f(freq);
        normalize(c.subspan(0, kLSymbols), kLStates, f.subspan(0, kLSymbols));
        normalize(c.subspan(kLSymbols, kMSymbols), kMStates, f.subspan(kLSymbols, kMSymbols));
        normalize(c.subspan(kLSymbols + kMSymbols, kDSymbols), kDStates, f.subspan(kLSymbols + kMSymbols, kDSymbols));
        normalize(c.subspan(kLSymbols + kMSymbols + kDSymbols), kLiteralStates,
                  f.subspan(kLSymbols + kMSymbols + kDSymbols));
        const std::span<const std::uint16_t> cf(freq);
        const SymbolCoder lCoder(cf.subspan(0, kLSymbols), kLStates);
        const SymbolCoder mCoder(cf.subspan(kLSymbols, kMSymbols), kMStates);
        const SymbolCoder dCoder(cf.subspan(kLSymbols + kMSymbols, kDSymbols), kDStates);
        const SymbolCoder litCoder(cf.subspan(kLSymbols + kMSymbols + kDSymbols), kLiteralStates);

        Bytes literalPayload;
        std::array<std::uint32_t, 4> literalState{};
        int literalBits;
        {
            BitWriter w(literalPayload);
            std::uint32_t bits;
            int count;
            for (std::size_t i = literals_.size(); i > 0; i -= 4) {
                for (int j = 3; j >= 0; --j) {
                    litCoder.encode(literals_[i - 4 + j], literalState[j], bits, count);
                    w.write(bits, count);
                }
            }
            literalBits = w.finish();
        }

        Bytes lmdPayload;
        std::uint32_t lState = 0, mState = 0, dState = 0;
        int lmdBits;
        {
            BitWriter w(lmdPayload);
            const auto value = [&](const SymbolCoder& coder, const auto& base, const auto& extra, std::uint32_t v,
                                   std::uint32_t& state) {
                const int s = symbolOf(base, v);
                std::uint32_t bits;
                int count;
                coder.encode(static_cast<std::size_t>(s), state, bits, count);
                w.write(bits << extra[s] | (v - static_cast<std::uint32_t>(base[s])), count + extra[s]);
            };
            for (std::size_t i = triples_.size(); i-- > 0;) {
                value(dCoder, kDBase, kDExtraBits, triples_[i].d, dState);
                value(mCoder, kMBase, kMExtraBits, triples_[i].m, mState);
                value(lCoder, kLBase, kLExtraBits, triples_[i].l, lState);
            }
            lmdBits = w.finish();
        }

        Bytes counts14;
        {
            BitWriter w(counts14);
            for (std::uint16_t v : freq) writeCount(w, v);
            w.finish();
        }
        const std::size_t countBytes = counts14.size() - 8;  // without the writer's leading zeros
        const std::uint64_t headerSize = kV2FixedHeaderSize + countBytes;
        // Data that does not shrink goes out as it came, so incompressible input costs one
        // pass and grows by no more than a block header per block.
        if (headerSize + literalPayload.size() + lmdPayload.size() >= raw_ + 8) {
            appendLe32(out_, kUncompressed);
            appendLe32(out_, static_cast<std::uint32_t>(raw_));
            out_.insert(out_.end(), blockStart_, blockStart_ + raw_);
            return;
        }
        const std::uint64_t v0 = std::uint64_t{literals_.size()} | std::uint64_t{literalPayload.size()} << 20 |
                                 std::uint64_t{triples_.size()} << 40 |
                                 static_cast<std::uint64_t>(literalBits + 7) << 60;
        std::uint64_t v1 = std::uint64_t{lmdPayload.size()} << 40 | static_cast<std::uint64_t>(lmdBits + 7) << 60;
        for (int i = 0; i < 4; ++i) v1 |= std::uint64_t{literalState[i]} << (10 * i);
        const std::uint64_t v2 = headerSize | std::uint64_t{lState} << 32 | std::uint64_t{mState} << 42 |
                                 std::uint64_t{dState} << 52;
        appendLe32(out_, kLzfseV2);
        appendLe32(out_, static_cast<std::uint32_t>(raw_));
        appendLe64(out_, v0);
        appendLe64(out_, v1);
        appendLe64(out_, v2);
        out_.insert(out_.end(), counts14.begin() + 8, counts14.end());
        out_.insert(out_.end(), literalPayload.begin(), literalPayload.end());
        out_.insert(out_.end(), lmdPayload.begin(), lmdPayload.end());
    }

    Bytes& out_;
    Bytes literals_;
    std::vector<Triple> triples_;
    std::size_t raw_ = 0;
    const std::uint8_t* blockStart_ = nullptr;
    std::uint32_t previous_ = 0;
};

}  // namespace

void encodeFseBlocks(std::span<const std::uint8_t> data, Bytes& out) {
    MatchFinder finder(data, kMaxD);
    const std::uint8_t* const s = data.data();
    BlockBuilder block(out);
    std::size_t anchor = 0, pos = 0, previous = 0;
    while (pos < finder.searchEnd()) {
        const Match m = finder.longestAt(pos, previous);
        if (m.length >= kMinMatch) {
            block.add(s + anchor, pos - anchor, m.length, static_cast<std::uint32_t>(m.distance));
            previous = m.distance;
            finder.recordUpTo(pos + 1, pos + m.length);
            pos += m.length;
            anchor = pos;
        } else {
            ++pos;
        }
    }
    if (anchor < data.size()) block.add(s + anchor, data.size() - anchor, 0, 1);
    block.flush();
}

}  // namespace nivlet::lzfse_detail
