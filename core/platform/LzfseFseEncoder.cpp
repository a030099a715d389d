// Encoder of compressed (version 2) blocks: a greedy parse into (literal length, match
// length, distance) triples, then each stream coded with tables built from its own counts.
// The coder runs backwards over the symbols, because the decoder reads the bit stream from
// its end; the state it finishes in is the decoder's starting state, stored in the header.

#include <algorithm>
#include <span>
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

// The symbol whose range holds `value`: the last base not above it.
template <std::size_t N>
constexpr int symbolOf(const std::array<std::int32_t, N>& base, std::uint32_t value) {
    int s = 0;
    while (s + 1 < static_cast<int>(N) && static_cast<std::uint32_t>(base[s + 1]) <= value) ++s;
    return s;
}

// Length symbols by value, looked up rather than searched on every triple.
template <std::size_t N, std::uint32_t Max>
constexpr std::array<std::uint8_t, Max + 1> symbolTable(const std::array<std::int32_t, N>& base) {
    std::array<std::uint8_t, Max + 1> table{};
    for (std::uint32_t v = 0; v <= Max; ++v) table[v] = static_cast<std::uint8_t>(symbolOf(base, v));
    return table;
}
constexpr auto kLSymbolOf = symbolTable<kLSymbols, kMaxL>(kLBase);
constexpr auto kMSymbolOf = symbolTable<kMSymbols, kMaxM>(kMBase);

// Distance symbols come in groups of four sharing g extra bits; group g starts at 4(2^g - 1).
constexpr int distanceSymbol(std::uint32_t d) {
    const int g = 31 - __builtin_clz(d / 4 + 1);
    return 4 * g + static_cast<int>((d - 4 * ((1u << g) - 1)) >> g);
}
static_assert([] {
    for (int s = 0; s < kDSymbols; ++s) {
        const auto first = static_cast<std::uint32_t>(kDBase[s]);
        if (distanceSymbol(first) != s || distanceSymbol(first + (1u << kDExtraBits[s]) - 1) != s) return false;
    }
    return true;
}());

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

// Writes values low bits first; the decoder's backward reader sees them in reverse. The
// buffer is sized up front for the most the caller will write, so each flush is one 8-byte
// store; up to 56 bits may be written between flushes.
class BitWriter {
public:
    BitWriter(Bytes& out, std::size_t maxBits) : out_(out) {
        // Leading zero bytes are never read; they let a decoder that refills whole words
        // stay inside the payload.
        out_.assign(kLead + maxBits / 8 + 16, 0);
        at_ = out_.data() + kLead;
    }
    void write(std::uint64_t value, int bits) {
        accum_ |= value << count_;
        count_ += bits;
    }
    // Moves the whole bytes written so far out of the accumulator.
    void flush() {
        std::uint8_t bytes[8];
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(accum_ >> (8 * i));
        std::memcpy(at_, bytes, 8);
        const int whole = count_ >> 3;
        at_ += whole;
        accum_ = whole == 8 ? 0 : accum_ >> (8 * whole);
        count_ &= 7;
    }
    // Flushes the last partial byte and trims the buffer; returns how many of the last
    // byte's bits are unused, as the header's negative count.
    int finish() {
        flush();
        const int partial = count_;
        if (partial) *at_++ = static_cast<std::uint8_t>(accum_);
        out_.resize(static_cast<std::size_t>(at_ - out_.data()));
        return partial ? partial - 8 : 0;
    }

private:
    static constexpr std::size_t kLead = 8;
    Bytes& out_;
    std::uint8_t* at_;
    std::uint64_t accum_ = 0;
    int count_ = 0;
};

// The encoding side of the decoder's state spread (see spreadStates in LzfseFse.cpp), kept
// branch-free: the coder holds x = states + the decoder's state, in [states, 2 * states).
// A symbol of frequency f owns the decoder states start .. start + f - 1; the one at
// position j reads k or k - 1 bits (k = log2(states / f) rounded up) and lands on a state
// whose top bits are the ones not read. From x, the bits to write are its low `count`
// bits, with count = k exactly when x >= f << k, and the state before is
// start + (x >> count) - f; both come from two per-symbol constants.
class SymbolCoder {
public:
    SymbolCoder(std::span<const std::uint16_t> freq, unsigned states) : symbols_(freq.size()) {
        unsigned start = 0;
        for (std::size_t s = 0; s < freq.size(); ++s) {
            const unsigned f = freq[s];
            if (f != 0) {
                const int k = __builtin_clz(f) - __builtin_clz(states);
                symbols_[s] = {static_cast<std::uint32_t>((k << 16) - (f << k)), static_cast<int>(states + start - f)};
            }
            start += f;
        }
    }

    // From `x` after `symbol` to x before it: returns the bits that take the decoder there
    // and their count.
    void encode(std::size_t symbol, std::uint32_t& x, std::uint32_t& bits, int& count) const {
        const Symbol& s = symbols_[symbol];
        count = static_cast<int>((x + s.deltaBits) >> 16);
        bits = x & ((1u << count) - 1);
        x = static_cast<std::uint32_t>(static_cast<int>(x >> count) + s.deltaState);
    }

private:
    struct Symbol {
        std::uint32_t deltaBits = 0;  // (k << 16) - (f << k), wrapping
        int deltaState = 0;           // states + start - f
    };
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

// A block's literals, triples and coded streams, kept between blocks and between calls.
struct BlockBuffers {
    Bytes literals;
    std::vector<Triple> triples;
    Bytes literalPayload, lmdPayload;
};

class BlockBuilder {
public:
    BlockBuilder(Bytes& out, BlockBuffers& buffers)
        : out_(out), literals_(buffers.literals), triples_(buffers.triples),
          literalPayload_(buffers.literalPayload), lmdPayload_(buffers.lmdPayload) {
        literals_.clear();
        triples_.clear();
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
            ++lCounts[kLSymbolOf[t.l]];
            ++mCounts[kMSymbolOf[t.m]];
            ++dCounts[distanceSymbol(t.d)];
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

        std::array<std::uint32_t, 4> literalState{kLiteralStates, kLiteralStates, kLiteralStates, kLiteralStates};
        int literalBits;
        {
            BitWriter w(literalPayload_, literals_.size() * 10);  // at most log2(1024) bits a literal
            std::uint32_t bits;
            int count;
            for (std::size_t i = literals_.size(); i > 0; i -= 4) {
                for (int j = 3; j >= 0; --j) {
                    litCoder.encode(literals_[i - 4 + j], literalState[j], bits, count);
                    w.write(bits, count);
                }
                w.flush();
            }
            literalBits = w.finish();
            for (auto& x : literalState) x -= kLiteralStates;
        }

        std::uint32_t lState = kLStates, mState = kMStates, dState = kDStates;
        int lmdBits;
        {
            // A triple takes at most 6 + 8, 6 + 11 and 8 + 15 bits.
            BitWriter w(lmdPayload_, triples_.size() * 54);
            const auto value = [&](const SymbolCoder& coder, int s, std::span<const std::int32_t> base,
                                   std::span<const std::uint8_t> extra, std::uint32_t v, std::uint32_t& state) {
                std::uint32_t bits;
                int count;
                coder.encode(static_cast<std::size_t>(s), state, bits, count);
                w.write(std::uint64_t{bits} << extra[s] | (v - static_cast<std::uint32_t>(base[s])), count + extra[s]);
            };
            for (std::size_t i = triples_.size(); i-- > 0;) {
                const Triple& t = triples_[i];
                value(dCoder, distanceSymbol(t.d), kDBase, kDExtraBits, t.d, dState);
                value(mCoder, kMSymbolOf[t.m], kMBase, kMExtraBits, t.m, mState);
                value(lCoder, kLSymbolOf[t.l], kLBase, kLExtraBits, t.l, lState);
                w.flush();
            }
            lmdBits = w.finish();
            lState -= kLStates;
            mState -= kMStates;
            dState -= kDStates;
        }

        Bytes counts14;
        {
            BitWriter w(counts14, kFreqCount * 14);
            for (std::uint16_t v : freq) {
                writeCount(w, v);
                w.flush();
            }
            w.finish();
        }
        const std::size_t countBytes = counts14.size() - 8;  // without the writer's leading zeros
        const std::uint64_t headerSize = kV2FixedHeaderSize + countBytes;
        // Data that does not shrink goes out as it came, so incompressible input costs one
        // pass and grows by no more than a block header per block.
        if (headerSize + literalPayload_.size() + lmdPayload_.size() >= raw_ + 8) {
            appendLe32(out_, kUncompressed);
            appendLe32(out_, static_cast<std::uint32_t>(raw_));
            out_.insert(out_.end(), blockStart_, blockStart_ + raw_);
            return;
        }
        const std::uint64_t v0 = std::uint64_t{literals_.size()} | std::uint64_t{literalPayload_.size()} << 20 |
                                 std::uint64_t{triples_.size()} << 40 |
                                 static_cast<std::uint64_t>(literalBits + 7) << 60;
        std::uint64_t v1 = std::uint64_t{lmdPayload_.size()} << 40 | static_cast<std::uint64_t>(lmdBits + 7) << 60;
        for (int i = 0; i < 4; ++i) v1 |= std::uint64_t{literalState[i]} << (10 * i);
        const std::uint64_t v2 = headerSize | std::uint64_t{lState} << 32 | std::uint64_t{mState} << 42 |
                                 std::uint64_t{dState} << 52;
        appendLe32(out_, kLzfseV2);
        appendLe32(out_, static_cast<std::uint32_t>(raw_));
        appendLe64(out_, v0);
        appendLe64(out_, v1);
        appendLe64(out_, v2);
        out_.insert(out_.end(), counts14.begin() + 8, counts14.end());
        out_.insert(out_.end(), literalPayload_.begin(), literalPayload_.end());
        out_.insert(out_.end(), lmdPayload_.begin(), lmdPayload_.end());
    }

    Bytes& out_;
    Bytes& literals_;
    std::vector<Triple>& triples_;
    Bytes& literalPayload_;
    Bytes& lmdPayload_;
    std::size_t raw_ = 0;
    const std::uint8_t* blockStart_ = nullptr;
    std::uint32_t previous_ = 0;
};

// What a thread's encodes reuse, so that only its first call maps and faults in this memory:
// at most the match tables' 2 MiB block and a block's buffers (about 0.3 MB), whatever the
// size of the input; it lives as long as the thread.
struct Workspace {
    MatchTables tables;
    BlockBuffers block;
};

}  // namespace

// Literals in a run after which each failed search skips one position more.
constexpr int kSparseSearchShift = 8;

void encodeFseBlocks(std::span<const std::uint8_t> data, Bytes& out) {
    thread_local Workspace workspace;
    MatchFinder finder(data, kMaxD, kFastSearch, workspace.tables);
    const std::uint8_t* const s = data.data();
    BlockBuilder block(out, workspace.block);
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
            // Past a long run of literals the data is likely incompressible: look for
            // matches ever more sparsely there, since each search waits on memory for every
            // candidate of its chain. Any repeat long enough to matter is still met.
            // The positions passed over are still recorded, so a later copy of this
            // stretch finds them.
            const std::size_t next = pos + 1 + ((pos - anchor) >> kSparseSearchShift);
            finder.recordUpTo(pos + 1, next);
            pos = next;
        }
    }
    if (anchor < data.size()) block.add(s + anchor, data.size() - anchor, 0, 1);
    block.flush();
}

}  // namespace nivlet::lzfse_detail
