/*
 * Tests the LZFSE codec three ways: against stored reference streams, against blocks assembled by
 * hand, and by feeding the encoder's output back to the decoder. The helpers at the top build
 * single blocks without an end marker, so tests join them in any order and close the stream with
 * kEnd. Since the encoder writes no version 1 blocks in these tests, those are made by rewriting
 * the header of a version 2 stream. The later tests damage valid streams by cutting, flipping,
 * patching and random edits, and demand that decoding either yields bytes or throws LzfseError.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Lzfse.h"
#include "support/RepeatedText.h"

namespace nivlet::lzfse_test {
namespace {

using test::repeated;

// NIVLET_FIXTURES must be defined by the build as the fixture directory. A vector is a pair of
// files with one name: .bin holds the raw bytes and .lzfse the reference encoder's stream.
const std::filesystem::path kVectors = std::filesystem::path(NIVLET_FIXTURES) / "lzfse";

// Throws when the file cannot be opened, so an absent vector fails its test instead of passing as
// empty data.
Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("missing test vector " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes vector(const std::string& name, const char* extension) {
    return readFile(kVectors / (name + extension));
}

// Writes the low byte first, whatever the host's byte order: 0x0102 becomes 02 01 00 00.
void putLe32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A stored block is the magic, the raw size and the bytes as they are. "abc" gives 4 + 4 + 3 = 11
// bytes, with the size at offset 4, where the malformed-stream test patches it.
Bytes storedBlock(const Bytes& data) {
    Bytes b = toBytes("bvx-");
    putLe32(b, static_cast<std::uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// The caller passes rawSize separately so that it can disagree with what the payload decodes to.
// The payload size at offset 8 is the true one, and the payload starts at offset 12.
Bytes lzvnBlock(std::uint32_t rawSize, const Bytes& payload) {
    Bytes b = toBytes("bvxn");
    putLe32(b, rawSize);
    putLe32(b, static_cast<std::uint32_t>(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

const Bytes kEnd = toBytes("bvx$");
// The LZVN end opcode is 0x06 followed by seven zero bytes; all eight belong to the payload and
// count in its size.
const Bytes kLzvnEnd = {0x06, 0, 0, 0, 0, 0, 0, 0};

// The encoder's stream without its end marker: its blocks can be joined to others.
Bytes blocksOf(const Bytes& data) {
    Bytes s = Lzfse::encode(data);
    // The end marker is the last four bytes. Left in place, it would end decoding before the
    // blocks joined after it.
    s.resize(s.size() - 4);
    return s;
}

// The standard fixes the output of mt19937 for a given seed, so the bytes are the same on every
// platform and a failure can be repeated.
Bytes randomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

// Rewrites a version 2 block (at the start of `stream`) as the same block with a version 1
// header: plain fields and 16-bit counts, padded to 772 bytes.
Bytes asVersion1(const Bytes& stream) {
    // Reads eight bytes from the highest down, so that the byte at the lowest offset ends up in
    // the low bits.
    auto le64 = [&](std::size_t at) {
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = v << 8 | stream[at + i];
        return v;
    };
    // The width must stay below 64, since shifting a 64-bit one by 64 is undefined; the widest
    // field taken here is 32 bits.
    auto bits = [](std::uint64_t w, int off, int width) {
        return static_cast<std::uint32_t>((w >> off) & ((1ull << width) - 1));
    };
    // Version 2 packs its fields into three 64-bit words at offsets 8, 16 and 24. The total header
    // size is the low half of the third, and the variable-length counts fill the header from
    // offset 32 up to that size.
    const std::uint64_t v0 = le64(8), v1 = le64(16), v2 = le64(24);
    const std::uint32_t headerSize = bits(v2, 0, 32);
    std::vector<std::uint16_t> freq;
    std::uint64_t accum = 0;
    int have = 0;
    std::size_t at = 32;
    // There are 360 counts: 20 for literal lengths, 20 for match lengths, 64 for distances and 256
    // for literals, stored one after another in that order.
    while (freq.size() < 360) {
        while (have <= 56 && at < headerSize) accum |= std::uint64_t{stream[at++]} << have, have += 8;
        int width;
        std::uint16_t value;
        // The number of low one bits, up to four, selects the code's width, and each range begins
        // where the one before ends: 0-1, 2-3, 4-7, 8-23, then 24 and up. For low bits 101, bit 0
        // is set and bit 1 clear, so the width is 3 and the value 2 + 1 = 3.
        if ((accum & 1) == 0) width = 2, value = (accum >> 1) & 1;
        else if ((accum & 2) == 0) width = 3, value = 2 + ((accum >> 2) & 1);
        else if ((accum & 4) == 0) width = 5, value = 4 + ((accum >> 3) & 3);
        else if ((accum & 8) == 0) width = 8, value = 8 + ((accum >> 4) & 15);
        else width = 14, value = 24 + ((accum >> 4) & 1023);
        freq.push_back(value);
        accum >>= width;
        have -= width;
    }
    const std::uint32_t literalPayload = bits(v0, 20, 20), lmdPayload = bits(v1, 40, 20);
    Bytes out = toBytes("bvx1");
    auto le16 = [&](std::uint32_t v) { out.push_back(v & 0xFF), out.push_back((v >> 8) & 0xFF); };
    // The raw size sits at offset 4 in both versions and is carried over unchanged.
    putLe32(out, le64(4) & 0xFFFFFFFF);
    // Version 1 also states the total payload, which version 2 leaves to be summed from its two
    // parts.
    putLe32(out, literalPayload + lmdPayload);
    putLe32(out, bits(v0, 0, 20));
    putLe32(out, bits(v0, 40, 20));
    putLe32(out, literalPayload);
    putLe32(out, lmdPayload);
    // Version 2 stores this bit count plus 7 in three bits, while version 1 holds it as a signed
    // 32-bit number from -7 to 0. A stored 5 becomes -2, written as 0xFFFFFFFE.
    putLe32(out, static_cast<std::uint32_t>(static_cast<int>(bits(v0, 60, 3)) - 7));
    for (int i = 0; i < 4; ++i) le16(bits(v1, 10 * i, 10));
    putLe32(out, static_cast<std::uint32_t>(static_cast<int>(bits(v1, 60, 3)) - 7));
    le16(bits(v2, 32, 10)), le16(bits(v2, 42, 10)), le16(bits(v2, 52, 10));
    for (std::uint16_t f : freq) le16(f);
    // The fields take 50 bytes and the counts 360 * 2 = 720, so two zero bytes bring 770 up to
    // 772.
    out.resize(772, 0);
    // Everything after the old header follows unchanged: the payload, then any later blocks and
    // the end marker. Only the first block is converted.
    out.insert(out.end(), stream.begin() + headerSize, stream.end());
    return out;
}

const std::vector<std::string> kVectorNames = {"doc-large", "doc-medium", "doc-small", "gpl-x8",
                                               "json-1025", "licenses-3m", "multilingual", "random-5000",
                                               "repeat-200k", "text-100"};

TEST(LzfseTest, ReferenceVectorsDecodeByteForByte) {
    for (const auto& name : kVectorNames) {
        const Bytes expected = vector(name, ".bin");
        // Without this, an empty fixture paired with a stream that decodes to nothing would pass
        // unnoticed.
        ASSERT_FALSE(expected.empty()) << name;
        EXPECT_EQ(Lzfse::decode(vector(name, ".lzfse")), expected) << name;
    }
}

TEST(LzfseTest, DecodesEveryBlockKindAndSequencesOfThem) {
    const Bytes text = toBytes("The quick brown fox jumps over the lazy dog; the lazy dog sleeps on.");
    const Bytes multilingual = vector("multilingual", ".bin");
    const Bytes v2 = vector("multilingual", ".lzfse");
    const Bytes v1 = asVersion1(v2);
    Bytes v2Blocks = v2;
    // Drops the end marker so that the version 1 block can follow in the mixed stream; v1 still
    // carries the marker that closes it.
    v2Blocks.resize(v2.size() - 4);

    struct Case {
        const char* name;
        Bytes stream;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"end marker only", kEnd, {}},
        {"empty stored block", cat({storedBlock({}), kEnd}), {}},
        {"stored block", cat({storedBlock(text), kEnd}), text},
        {"two stored blocks", cat({storedBlock(toBytes("ab")), storedBlock(toBytes("cd")), kEnd}), toBytes("abcd")},
        {"bytes after the end marker are ignored", cat({storedBlock(text), kEnd, toBytes("junk")}), text},
        {"version 1 block", v1, multilingual},
        {"stored, LZVN, version 2 and version 1 blocks",
         cat({storedBlock(text), blocksOf(text), v2Blocks, v1}), cat({text, text, multilingual, multilingual})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Lzfse::decode(c.stream), c.expected) << c.name;
    }
}

// Hand-assembled LZVN payloads, one per opcode form, so the decoder is not only checked
// against what our own encoder happens to emit.
TEST(LzfseTest, DecodesEveryLzvnOpcodeForm) {
    struct Case {
        const char* name;
        Bytes payload;
        std::string expected;
    };
    // The first payload, traced: E3 copies three literals, 18 03 matches 6 bytes at distance 3, 0E
    // and 16 do nothing, and F2 matches 2 more at the same distance, 11 bytes in all. In the
    // second, E0 04 means 4 + 16 = 20 literals, 0F 14 00 matches 4 at distance 20, 46 emits x and
    // matches 3, and F0 00 matches 0 + 16. In the third, B7 0B 00 emits xy and then matches 34 at
    // distance 2, giving 36 bytes.
    const std::vector<Case> cases = {
        {"short literals, small distance, nop, short match",
         {0xE3, 'a', 'b', 'c', 0x18, 0x03, 0x0E, 0x16, 0xF2}, "abcabcabcab"},
        {"long literals, large distance, previous distance with a literal, long match",
         cat({{0xE0, 0x04}, toBytes("ABCDEFGHIJKLMNOPQRST"), {0x0F, 0x14, 0x00}, {0x46, 'x'}, {0xF0, 0x00}}),
         "ABCDEFGHIJKLMNOPQRSTABCDxFGHIJKLMNOPQRSTABCD"},
        {"medium distance with two literals and the longest match it holds", {0xB7, 0x0B, 0x00, 'x', 'y'},
         repeated("xy", 18)},
        {"small distance with three literals", {0xC0, 0x03, '1', '2', '3'}, "123123"},
    };
    for (const auto& c : cases) {
        // The declared size is taken from the expected text, so a payload that decodes to another
        // length is refused rather than compared.
        const Bytes stream = cat({lzvnBlock(static_cast<std::uint32_t>(c.expected.size()), cat({c.payload, kLzvnEnd})), kEnd});
        EXPECT_EQ(toString(Lzfse::decode(stream)), c.expected) << c.name;
    }
}

TEST(LzfseTest, EncoderRoundTripsVariedData) {
    std::string json = "{\"blocks\":[";
    // Multiplying by 7919 modulo 1000 scatters the line numbers (0, 919, 838, ...), so the text
    // repeats its structure but not a simple count.
    for (int i = 0; i < 2000; ++i)
        json += "{\"id\":\"b" + std::to_string(i) + "\",\"kind\":\"paragraph\",\"runs\":[{\"text\":\"Line " +
                std::to_string(i * 7919 % 1000) + " of the document\"}]},";
    json += "{}]}";
    Bytes periodic(3 * 1024 * 1024 + 17);
    // Squares modulo 251 repeat every 251 bytes, because (i + 251)² and i² leave the same
    // remainder.
    for (std::size_t i = 0; i < periodic.size(); ++i) periodic[i] = static_cast<std::uint8_t>((i * i) % 251);
    Bytes longRuns;
    // Run lengths go 0, 37, 74 and so on modulo 700. As 37 and 700 share no factor, all 300
    // lengths differ; the first run is empty.
    for (int i = 0; i < 300; ++i) longRuns.insert(longRuns.end(), static_cast<std::size_t>(i * 37 % 700), static_cast<std::uint8_t>(i));

    // A long stretch of noise then the same stretch again: searching sparsely through noise
    // must still meet the repeat.
    Bytes noiseTwice = randomBytes(200000, 13);
    noiseTwice.insert(noiseTwice.end(), noiseTwice.begin(), noiseTwice.end());

    Bytes smallAlphabet = randomBytes(200000, 11);
    // Eight equally likely letters carry three bits each, about 0.375 of the input, so the 0.7
    // limit requires real entropy coding of the literals.
    for (auto& b : smallAlphabet) b = static_cast<std::uint8_t>('a' + b % 8);

    struct Case {
        const char* name;
        Bytes data;
        double maxRatio;  // encoded size / input size must stay at or below this
    };
    // The limits follow from the data. Noise cannot shrink, so 1.001 leaves room only for block
    // headers, and noise repeated once must come to about half, which needs the second copy to be
    // found as a match.
    const std::vector<Case> cases = {
        {"empty", {}, 100},
        {"one byte", {0x42}, 100},
        {"three bytes", toBytes("abc"), 100},
        {"text", vector("gpl-x8", ".bin"), 0.2},
        {"multilingual text", vector("multilingual", ".bin"), 0.2},
        {"document JSON", toBytes(json), 0.3},
        {"license texts, several blocks", vector("licenses-3m", ".bin"), 0.5},
        {"random bytes are stored", randomBytes(300000, 7), 1.001},
        {"repeated random bytes", noiseTwice, 0.51},
        {"all zeros", Bytes(5 * 1024 * 1024, 0), 0.01},
        {"short period", periodic, 1.01},
        {"runs of every length", longRuns, 0.1},
        {"random letters fill blocks with literals", smallAlphabet, 0.7},
    };
    for (const auto& c : cases) {
        const Bytes encoded = Lzfse::encode(c.data);
        EXPECT_EQ(Lzfse::decode(encoded), c.data) << c.name;
        // Below this size the headers and the end marker dominate, so the ratio says nothing; the
        // shortest rows are checked for the round trip alone.
        if (c.data.size() > 1000) {
            EXPECT_LE(static_cast<double>(encoded.size()), c.maxRatio * static_cast<double>(c.data.size())) << c.name;
        }
    }
}

// Small inputs get LZVN, larger ones compressed blocks, data that does not shrink stored
// blocks; the compressed sizes stay within a few percent of the reference encoder's.
TEST(LzfseTest, EncoderChoosesBlocksAndKeepsPaceWithTheReference) {
    struct Case {
        const char* name;
        const char* firstBlock;
    };
    const std::vector<Case> cases = {
        {"text-100", "bvxn"},    {"json-1025", "bvxn"}, {"doc-medium", "bvx2"},
        {"doc-large", "bvx2"},   {"gpl-x8", "bvx2"},    {"licenses-3m", "bvx2"},
        {"repeat-200k", "bvx2"}, {"multilingual", "bvx2"}, {"random-5000", "bvx-"},
    };
    for (const auto& c : cases) {
        const Bytes data = vector(c.name, ".bin");
        const Bytes encoded = Lzfse::encode(data);
        // The first four bytes are the magic of the first block, which shows the kind the encoder
        // chose.
        EXPECT_EQ(std::string(encoded.begin(), encoded.begin() + 4), c.firstBlock) << c.name;
        // The yardstick is the reference stream for the same data, with five percent allowed on
        // top.
        EXPECT_LE(static_cast<double>(encoded.size()), 1.05 * static_cast<double>(vector(c.name, ".lzfse").size()))
            << c.name;
        EXPECT_EQ(Lzfse::decode(encoded), data) << c.name;
    }
}

// The encoder keeps its tables between calls on a thread. Whatever a thread encoded before,
// and whatever other threads encode meanwhile, a stream is the one a new thread writes.
TEST(LzfseTest, EncodingDependsOnTheInputAloneNotOnEarlierCallsOrOtherThreads) {
    const Bytes licenses = vector("licenses-3m", ".bin");
    const Bytes gpl = vector("gpl-x8", ".bin");
    // The order matters: the second loop below encodes these one after another on a single thread,
    // so each call meets the tables left by the one before. The first input comes again at the
    // end, after smaller and different ones.
    const std::vector<Bytes> inputs = {
        licenses,                                                                  // the largest tables
        Bytes(gpl.begin(), gpl.begin() + 5000),                                    // small ones, stale entries
        Bytes(licenses.begin() + 1000, licenses.begin() + 700000),                 // shifted text seen before
        vector("doc-large", ".bin"),
        randomBytes(70000, 5),
        licenses,
    };
    // Sized beforehand so that each thread writes only its own element and the vector never
    // reallocates; no lock is needed.
    std::vector<Bytes> fresh(inputs.size());
    {
        std::vector<std::thread> threads;
        // Every input gets a new thread, whose tables no earlier call has touched. The index is
        // captured by value because the loop changes it while threads run.
        for (std::size_t i = 0; i < inputs.size(); ++i)
            threads.emplace_back([&, i] { fresh[i] = Lzfse::encode(inputs[i]); });
        // Joining must come before the comparison loop, which reads what the threads wrote.
        for (auto& t : threads) t.join();
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const Bytes again = Lzfse::encode(inputs[i]);
        EXPECT_EQ(again, fresh[i]) << "input " << i;
        EXPECT_EQ(Lzfse::decode(again), inputs[i]) << "input " << i;
    }
}

// A compressed block header whose sizes are all zero claims no room at all; reading the
// stream's declared size must step past it or stop, never stay on it.
TEST(LzfseTest, AnEmptyCompressedHeaderIsRefusedNotLoopedOn) {
    Bytes stream = {'b', 'v', 'x', '2'};
    // Magic plus 28 zero bytes makes 32, the fixed part of a version 2 header, so the header is
    // not cut short: its sizes, the header size among them, simply read as zero.
    stream.resize(4 + 28, 0);
    for (char c : std::string("bvx$")) stream.push_back(static_cast<std::uint8_t>(c));
    EXPECT_THROW(Lzfse::decode(stream), LzfseError);
}

TEST(LzfseTest, RefusesOutputPastTheCallersCap) {
    const Bytes data = vector("repeat-200k", ".bin");
    for (const Bytes& stream : {vector("repeat-200k", ".lzfse"), Lzfse::encode(data)}) {
        // The cap is inclusive: output of exactly that size passes, and one byte less refuses the
        // stream.
        EXPECT_EQ(Lzfse::decode(stream, data.size()), data);
        EXPECT_THROW(Lzfse::decode(stream, data.size() - 1), LzfseError);
    }
    // A header may claim a huge size cheaply; the cap refuses it before any work.
    Bytes claim = toBytes("bvxn");
    // The block claims 4 GiB less one byte of output from an 8-byte payload, against a cap of 1
    // MiB.
    putLe32(claim, 0xFFFFFFFF);
    putLe32(claim, 8);
    EXPECT_THROW(Lzfse::decode(cat({claim, kLzvnEnd, kEnd}), 1 << 20), LzfseError);
}

// Decoding damaged input either yields bytes or throws LzfseError; anything else (another
// exception, a crash, a sanitizer report) is a fault.
enum class Outcome { Decoded, Refused };
// The cap of 4 MiB limits the output a damaged size field can ask for. Only LzfseError counts as a
// refusal; any other exception escapes and fails the calling test.
Outcome decodeOrRefuse(const Bytes& stream, std::size_t cap = 4 << 20) {
    try {
        Lzfse::decode(stream, cap);
        return Outcome::Decoded;
    } catch (const LzfseError& e) {
        EXPECT_FALSE(std::string(e.what()).empty());
        return Outcome::Refused;
    }
}

// Works on its own copy, so one base stream serves many cases. Bytes are written low first and
// nothing checks the range, so at + width must lie within the stream.
Bytes patched(Bytes b, std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return b;
}

// Small valid streams of every block kind, used as the base of the damage tests.
std::vector<std::pair<std::string, Bytes>> smallStreams() {
    const Bytes v2 = vector("multilingual", ".lzfse");
    return {
        {"LZVN", vector("text-100", ".lzfse")},
        {"LZVN with folded literals", vector("doc-small", ".lzfse")},
        {"version 2", v2},
        {"version 1", asVersion1(v2)},
        {"our LZVN", Lzfse::encode(vector("json-1025", ".bin"))},
        {"our compressed blocks", Lzfse::encode(vector("doc-medium", ".bin"))},
        {"stored", cat({storedBlock(toBytes("stored bytes")), kEnd})},
    };
}

TEST(LzfseTest, RefusesEveryTruncation) {
    for (const auto& [name, stream] : smallStreams()) {
        // The undamaged stream has to decode first; otherwise the refusals below would prove
        // nothing about the cut.
        ASSERT_EQ(decodeOrRefuse(stream), Outcome::Decoded) << name;
        // Runs from the empty input to one byte short of the whole. Every such prefix lacks at
        // least part of the end marker, so each must be refused.
        for (std::size_t n = 0; n < stream.size(); ++n) {
            const Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(n));
            EXPECT_EQ(decodeOrRefuse(cut), Outcome::Refused) << name << " cut to " << n << " bytes";
        }
    }
}

TEST(LzfseTest, SurvivesEveryFlippedByte) {
    for (const auto& [name, stream] : smallStreams()) {
        int refused = 0;
        for (std::size_t at = 0; at < stream.size(); ++at) {
            // The masks flip a low, a middle and the top bit, then the whole byte.
            for (std::uint8_t mask : {0x01, 0x10, 0x80, 0xFF}) {
                Bytes damaged = stream;
                damaged[at] ^= mask;
                refused += decodeOrRefuse(damaged) == Outcome::Refused;
            }
        }
        // Not every flip can be detected: a changed byte inside a stored block simply decodes to
        // other data. Hence only some refusal is required for each stream.
        EXPECT_GT(refused, 0) << name;
    }
}

TEST(LzfseTest, RefusesMalformedStreams) {
    const Bytes v2 = vector("multilingual", ".lzfse");
    const Bytes v1 = asVersion1(v2);
    const Bytes abc = {0xE3, 'a', 'b', 'c'};
    auto lzvn = [&](std::uint32_t rawSize, const Bytes& payload) { return cat({lzvnBlock(rawSize, payload), kEnd}); };
    Bytes payloadPastInput = lzvnBlock(3, cat({abc, kLzvnEnd}));
    // Offset 8 holds the payload size, which now claims 1000 bytes where 12 follow.
    payloadPastInput = patched(payloadPastInput, 8, 1000, 4);

    struct Case {
        const char* name;
        Bytes stream;
    };
    // Most header rows patch version 1, whose plain fields can hold values the packed ones cannot,
    // such as 1024 in a ten-bit state. Its offsets are 4 raw size, 12 literal count, 16 match
    // count, 20 literal payload, 28 and 40 missing bits, 32 to 38 literal states, 44 to 48 length
    // and distance states, and 50 the first count. States count from zero, so 64, 256 and 1024 are
    // the first values out of range. In version 2, offset 24 is the header size: 33 leaves one
    // byte for 360 counts that need at least 90.
    const std::vector<Case> cases = {
        {"empty input", {}},
        {"a partial magic", toBytes("bvx")},
        {"an unknown magic", cat({toBytes("bvxz"), kEnd})},
        {"a magic in the wrong case", toBytes("BVX$")},
        {"no end marker", storedBlock(toBytes("ab"))},
        {"a stored block longer than the input", cat({patched(storedBlock(toBytes("abc")), 4, 10, 4), kEnd})},
        {"an LZVN payload longer than the input", cat({payloadPastInput, kEnd})},
        {"LZVN decoding short of its declared size", lzvn(10, cat({abc, kLzvnEnd}))},
        {"LZVN decoding past its declared size", lzvn(2, cat({abc, kLzvnEnd}))},
        {"an LZVN match before the start", lzvn(6, cat({{0xE1, 'a', 0x18, 0x03}, kLzvnEnd}))},
        {"an LZVN match with no distance yet", lzvn(4, cat({{0xE1, 'a', 0xF3}, kLzvnEnd}))},
        {"an LZVN match at distance zero", lzvn(4, cat({{0xE1, 'a', 0x00, 0x00}, kLzvnEnd}))},
        {"undefined LZVN opcode 0x1E", lzvn(3, cat({abc, {0x1E}, kLzvnEnd}))},
        {"undefined LZVN opcode 0x70", lzvn(3, cat({abc, {0x70, 0x00}, kLzvnEnd}))},
        {"undefined LZVN opcode 0xD0", lzvn(3, cat({abc, {0xD0, 0x00}, kLzvnEnd}))},
        {"LZVN without its end opcode", lzvn(3, abc)},
        {"LZVN with a cut end opcode", lzvn(3, cat({abc, {0x06, 0x00, 0x00}}))},
        {"LZVN with data after its end opcode", lzvn(3, cat({abc, kLzvnEnd, {0x00}}))},
        {"LZVN literals past the payload", lzvn(3, {0xE5, 'a', 'b'})},
        {"a block header size below its fixed fields", patched(v2, 24, 31, 4)},
        {"a block header size past the input", patched(v2, 24, 100000, 4)},
        {"frequency counts cut short", patched(v2, 24, 33, 4)},
        {"frequency counts that do not fill the header", patched(v2, 24, (v2[24] | v2[25] << 8) + 1, 2)},
        {"counts over the state total", patched(v1, 50, 65, 2)},
        {"a length state out of range", patched(v1, 44, 64, 2)},
        {"a distance state out of range", patched(v1, 48, 256, 2)},
        {"a literal state out of range", patched(v1, 34, 1024, 2)},
        {"positive missing bits", patched(v1, 28, 1, 4)},
        {"missing bits below -7", patched(v1, 40, static_cast<std::uint32_t>(-8), 4)},
        {"more literals than any block holds", patched(v1, 12, (1u << 20) + 4, 4)},
        {"more matches than any block holds", patched(v1, 16, (1u << 20) + 1, 4)},
        {"a literal payload past the input", patched(v1, 20, 1u << 30, 4)},
        {"a compressed block short of its declared size", patched(v1, 4, (v1[4] | v1[5] << 8) + 1, 2)},
        {"a compressed block past its declared size", patched(v1, 4, (v1[4] | v1[5] << 8) - 1, 2)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeOrRefuse(c.stream), Outcome::Refused) << c.name;
    }
}

// A deterministic stand-in for a fuzzer in every test run: random edits of valid streams.
TEST(LzfseTest, SurvivesRandomDamage) {
    std::mt19937 rng(20261216);
    // Takes a plain remainder because library distributions may differ between platforms for the
    // same seed. The lower bound of 1 avoids dividing by zero, so pick(0) gives 0.
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % std::max<std::size_t>(n, 1)); };
    int decoded = 0, refused = 0;
    for (const auto& [name, original] : smallStreams()) {
        for (int round = 0; round < 1500; ++round) {
            Bytes s = original;
            // Makes one to four edits, and stops early if erasing has emptied the stream, since
            // the edits index into it.
            for (int edits = 1 + static_cast<int>(pick(4)); edits > 0 && !s.empty(); --edits) {
                const std::size_t at = pick(s.size());
                switch (pick(6)) {
                    case 0: s[at] ^= static_cast<std::uint8_t>(1u << pick(8)); break;
                    case 1: s[at] = static_cast<std::uint8_t>(rng()); break;
                    case 2: s[at] = pick(2) ? 0x00 : 0xFF; break;
                    case 3: s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng())); break;
                    case 4: s.erase(s.begin() + static_cast<std::ptrdiff_t>(at)); break;
                    default: {
                        const std::size_t from = pick(s.size()), n = std::min<std::size_t>(pick(16), s.size() - from);
                        // Copied out first, because insert must not be given iterators into the
                        // vector it is growing. The slice has 0 to 15 bytes and is cut at the end
                        // of the stream.
                        const Bytes slice(s.begin() + static_cast<std::ptrdiff_t>(from),
                                          s.begin() + static_cast<std::ptrdiff_t>(from + n));
                        s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), slice.begin(), slice.end());
                    }
                }
            }
            (decodeOrRefuse(s) == Outcome::Decoded ? decoded : refused)++;
        }
    }
    // Both outcomes must occur over the 10,500 rounds: no refusals would mean damage goes
    // unnoticed, and no decodes that the edits never get past the checks.
    EXPECT_GT(refused, 0);
    EXPECT_GT(decoded, 0);
}

}  // namespace
}  // namespace nivlet::lzfse_test
