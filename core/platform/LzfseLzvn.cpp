// LZVN: byte-aligned opcodes, each carrying up to a few literals and a match. The high
// bits of the first byte select the kind; some byte values are reserved.

#include <array>
#include <vector>

#include "platform/LzfseDetail.h"
#include "platform/LzfseMatchFinder.h"

namespace nivlet::lzfse_detail {

namespace {

enum class Op : std::uint8_t {
    SmallDistance,     // LLMMMDDD DDDDDDDD, 11-bit distance
    MediumDistance,    // 101LLMMM DDDDDDMM DDDDDDDD, 14-bit distance, longer match
    LargeDistance,     // LLMMM111 DDDDDDDD DDDDDDDD, 16-bit distance
    PreviousDistance,  // LLMMM110, the last distance again
    SmallMatch,        // 1111MMMM, match of 1..15 at the last distance
    LargeMatch,        // 11110000 MMMMMMMM, match of 16..271 at the last distance
    SmallLiterals,     // 1110LLLL, 1..15 literals
    LargeLiterals,     // 11100000 LLLLLLLL, 16..271 literals
    Nop,
    EndOfStream,  // 00000110 then seven bytes
    Undefined,
};

constexpr Op classify(std::uint8_t op) {
    if (op >= 0xF0) return op == 0xF0 ? Op::LargeMatch : Op::SmallMatch;
    if (op >= 0xE0) return op == 0xE0 ? Op::LargeLiterals : Op::SmallLiterals;
    if (op >= 0xD0) return Op::Undefined;
    if (op >= 0xA0 && op < 0xC0) return Op::MediumDistance;
    if (op >= 0x70 && op < 0x80) return Op::Undefined;
    switch (op & 7) {
        case 7: return Op::LargeDistance;
        case 6:
            if (op >= 0x40) return Op::PreviousDistance;
            if (op == 0x06) return Op::EndOfStream;
            if (op == 0x0E || op == 0x16) return Op::Nop;
            return Op::Undefined;
        default: return Op::SmallDistance;
    }
}

constexpr std::array<Op, 256> kOps = [] {
    std::array<Op, 256> ops{};
    for (int i = 0; i < 256; ++i) ops[i] = classify(static_cast<std::uint8_t>(i));
    return ops;
}();

constexpr std::size_t kEndOfStreamSize = 8;

}  // namespace

void decodeLzvn(std::span<const std::uint8_t> payload, Output& out) {
    const std::uint8_t* p = payload.data();
    const std::uint8_t* const end = p + payload.size();
    std::size_t previousDistance = 0;
    for (;;) {
        if (p == end) fail("an LZVN block ends without its end-of-stream opcode");
        const std::uint8_t op = *p;
        const std::size_t available = static_cast<std::size_t>(end - p);
        std::size_t opLength = 1, literals = 0, matchLength = 0, distance = previousDistance;
        switch (kOps[op]) {
            case Op::SmallDistance:
                if (available < 2) fail("an LZVN block ends inside an opcode");
                opLength = 2;
                literals = op >> 6;
                matchLength = ((op >> 3) & 7) + 3;
                distance = std::size_t{op & 7u} << 8 | p[1];
                break;
            case Op::MediumDistance: {
                if (available < 3) fail("an LZVN block ends inside an opcode");
                opLength = 3;
                const std::size_t v = std::size_t{p[1]} | std::size_t{p[2]} << 8;
                literals = (op >> 3) & 3;
                matchLength = ((std::size_t{op & 7u} << 2) | (v & 3)) + 3;
                distance = v >> 2;
                break;
            }
            case Op::LargeDistance:
                if (available < 3) fail("an LZVN block ends inside an opcode");
                opLength = 3;
                literals = op >> 6;
                matchLength = ((op >> 3) & 7) + 3;
                distance = std::size_t{p[1]} | std::size_t{p[2]} << 8;
                break;
            case Op::PreviousDistance:
                literals = op >> 6;
                matchLength = ((op >> 3) & 7) + 3;
                break;
            case Op::SmallMatch: matchLength = op & 0xF; break;
            case Op::LargeMatch:
                if (available < 2) fail("an LZVN block ends inside an opcode");
                opLength = 2;
                matchLength = std::size_t{p[1]} + 16;
                break;
            case Op::SmallLiterals: literals = op & 0xF; break;
            case Op::LargeLiterals:
                if (available < 2) fail("an LZVN block ends inside an opcode");
                opLength = 2;
                literals = std::size_t{p[1]} + 16;
                break;
            case Op::Nop: break;
            case Op::EndOfStream:
                if (available != kEndOfStreamSize) {
                    fail(available < kEndOfStreamSize ? "an LZVN block ends inside its end-of-stream opcode"
                                                      : "data follows the end of an LZVN block");
                }
                if (!out.blockComplete()) fail("an LZVN block holds less data than its header declares");
                return;
            case Op::Undefined: fail("an LZVN block holds an undefined opcode");
        }
        if (available - opLength < literals) fail("an LZVN block ends inside its literals");
        out.literals(p + opLength, literals);
        p += opLength + literals;
        out.match(distance, matchLength);
        previousDistance = distance;
    }
}

// ---------------------------------------------------------------------------------------
// Encoder: greedy parsing, preferring the last distance, which the opcodes encode in a
// single byte.

namespace {

constexpr std::size_t kMaxDistance = 0xFFFF;
// Longest match an opcode with 0..3 folded literals may carry (small and large distance
// forms); longer matches continue with match-only opcodes.
constexpr std::array<std::size_t, 4> kMaxFoldedMatch = {10, 8, 6, 4};

class LzvnWriter {
public:
    explicit LzvnWriter(Bytes& out) : out_(out) {}

    void literals(const std::uint8_t* p, std::size_t n) {
        while (n > 0) {
            std::size_t chunk = std::min<std::size_t>(n, 271);
            if (chunk >= 16) {
                byte(0xE0);
                byte(chunk - 16);
            } else {
                byte(0xE0 | chunk);
            }
            out_.insert(out_.end(), p, p + chunk);
            p += chunk;
            n -= chunk;
        }
    }

    // Literals `lit[0..n)` followed by a match of `length` >= 3 bytes at `distance`.
    void match(const std::uint8_t* lit, std::size_t n, std::size_t length, std::size_t distance) {
        if (n > 3) {
            literals(lit, n);
            n = 0;
        }
        std::size_t first;
        if (distance == previous_ && n == 0) {
            first = 0;
        } else if (distance == previous_) {
            first = std::min(length, kMaxFoldedMatch[n]);
            byte(n << 6 | (first - 3) << 3 | 6);
        } else if (distance < 0x600) {
            first = std::min(length, kMaxFoldedMatch[n]);
            byte(n << 6 | (first - 3) << 3 | distance >> 8);
            byte(distance & 0xFF);
        } else if (distance < 0x4000) {
            first = std::min<std::size_t>(length, 34);
            const std::size_t v = distance << 2 | ((first - 3) & 3);
            byte(0xA0 | n << 3 | (first - 3) >> 2);
            byte(v & 0xFF);
            byte(v >> 8);
        } else {
            first = std::min(length, kMaxFoldedMatch[n]);
            byte(n << 6 | (first - 3) << 3 | 7);
            byte(distance & 0xFF);
            byte(distance >> 8);
        }
        out_.insert(out_.end(), lit, lit + n);
        previous_ = distance;
        for (std::size_t rest = length - first; rest > 0;) {
            if (rest < 16) {
                byte(0xF0 | rest);
                rest = 0;
            } else {
                const std::size_t chunk = std::min<std::size_t>(rest, 271);
                byte(0xF0);
                byte(chunk - 16);
                rest -= chunk;
            }
        }
    }

    void end() { out_.insert(out_.end(), {0x06, 0, 0, 0, 0, 0, 0, 0}); }

    std::size_t previousDistance() const { return previous_; }

private:
    void byte(std::size_t v) { out_.push_back(static_cast<std::uint8_t>(v)); }

    Bytes& out_;
    std::size_t previous_ = 0;
};

}  // namespace

void encodeLzvn(std::span<const std::uint8_t> data, Bytes& out) {
    LzvnWriter writer(out);
    // LZVN takes inputs of a few KiB only: its tables are small and stay in the heap.
    MatchTables tables;
    MatchFinder finder(data, kMaxDistance, kThoroughSearch, tables);
    const std::uint8_t* const s = data.data();
    std::size_t anchor = 0, pos = 0;
    while (pos < finder.searchEnd()) {
        const std::size_t previous = writer.previousDistance();
        const Match m = finder.longestAt(pos, previous);
        // A match at the last distance pays off from three bytes, others from four.
        if (m.length >= kMinMatch || (m.length >= 3 && m.distance == previous)) {
            writer.match(s + anchor, pos - anchor, m.length, m.distance);
            finder.recordUpTo(pos + 1, pos + m.length);
            pos += m.length;
            anchor = pos;
        } else {
            ++pos;
        }
    }
    writer.literals(s + anchor, data.size() - anchor);
    writer.end();
}

}  // namespace nivlet::lzfse_detail
