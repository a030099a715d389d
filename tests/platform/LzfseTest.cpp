#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/Lzfse.h"

namespace nivlet {
namespace {

const std::filesystem::path kVectors = std::filesystem::path(NIVLET_TESTDATA) / "lzfse";

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes vector(const std::string& name, const char* extension) {
    return readFile(kVectors / (name + extension));
}

void putLe32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes storedBlock(const Bytes& data) {
    Bytes b = toBytes("bvx-");
    putLe32(b, static_cast<std::uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes lzvnBlock(std::uint32_t rawSize, const Bytes& payload) {
    Bytes b = toBytes("bvxn");
    putLe32(b, rawSize);
    putLe32(b, static_cast<std::uint32_t>(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

const Bytes kEnd = toBytes("bvx$");
const Bytes kLzvnEnd = {0x06, 0, 0, 0, 0, 0, 0, 0};

// The encoder's stream without its end marker: its blocks can be joined to others.
Bytes blocksOf(const Bytes& data) {
    Bytes s = Lzfse::encode(data);
    s.resize(s.size() - 4);
    return s;
}

Bytes randomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

// Rewrites a version 2 block (at the start of `stream`) as the same block with a version 1
// header: plain fields and 16-bit counts, padded to 772 bytes.
Bytes asVersion1(const Bytes& stream) {
    auto le64 = [&](std::size_t at) {
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = v << 8 | stream[at + i];
        return v;
    };
    auto bits = [](std::uint64_t w, int off, int width) {
        return static_cast<std::uint32_t>((w >> off) & ((1ull << width) - 1));
    };
    const std::uint64_t v0 = le64(8), v1 = le64(16), v2 = le64(24);
    const std::uint32_t headerSize = bits(v2, 0, 32);
    std::vector<std::uint16_t> freq;
    std::uint64_t accum = 0;
    int have = 0;
    std::size_t at = 32;
    while (freq.size() < 360) {
        while (have <= 56 && at < headerSize) accum |= std::uint64_t{stream[at++]} << have, have += 8;
        int width;
        std::uint16_t value;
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
    putLe32(out, le64(4) & 0xFFFFFFFF);
    putLe32(out, literalPayload + lmdPayload);
    putLe32(out, bits(v0, 0, 20));
    putLe32(out, bits(v0, 40, 20));
    putLe32(out, literalPayload);
    putLe32(out, lmdPayload);
    putLe32(out, static_cast<std::uint32_t>(static_cast<int>(bits(v0, 60, 3)) - 7));
    for (int i = 0; i < 4; ++i) le16(bits(v1, 10 * i, 10));
    putLe32(out, static_cast<std::uint32_t>(static_cast<int>(bits(v1, 60, 3)) - 7));
    le16(bits(v2, 32, 10)), le16(bits(v2, 42, 10)), le16(bits(v2, 52, 10));
    for (std::uint16_t f : freq) le16(f);
    out.resize(772, 0);
    out.insert(out.end(), stream.begin() + headerSize, stream.end());
    return out;
}

const std::vector<std::string> kVectorNames = {"doc-large", "doc-medium", "doc-small", "gpl-x8",
                                               "json-1025", "licenses-3m", "multilingual", "random-5000",
                                               "repeat-200k", "text-100"};

TEST(LzfseTest, ReferenceVectorsDecodeByteForByte) {
    for (const auto& name : kVectorNames) {
        const Bytes expected = vector(name, ".bin");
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

std::string repeated(const std::string& s, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += s;
    return all;
}

// Hand-assembled LZVN payloads, one per opcode form, so the decoder is not only checked
// against what our own encoder happens to emit.
TEST(LzfseTest, DecodesEveryLzvnOpcodeForm) {
    struct Case {
        const char* name;
        Bytes payload;
        std::string expected;
    };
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
        const Bytes stream = cat({lzvnBlock(static_cast<std::uint32_t>(c.expected.size()), cat({c.payload, kLzvnEnd})), kEnd});
        EXPECT_EQ(toString(Lzfse::decode(stream)), c.expected) << c.name;
    }
}

TEST(LzfseTest, EncoderRoundTripsVariedData) {
    std::string json = "{\"blocks\":[";
    for (int i = 0; i < 2000; ++i)
        json += "{\"id\":\"b" + std::to_string(i) + "\",\"kind\":\"paragraph\",\"runs\":[{\"text\":\"Line " +
                std::to_string(i * 7919 % 1000) + " of the document\"}]},";
    json += "{}]}";
    Bytes periodic(3 * 1024 * 1024 + 17);
    for (std::size_t i = 0; i < periodic.size(); ++i) periodic[i] = static_cast<std::uint8_t>((i * i) % 251);
    Bytes longRuns;
    for (int i = 0; i < 300; ++i) longRuns.insert(longRuns.end(), static_cast<std::size_t>(i * 37 % 700), static_cast<std::uint8_t>(i));

    struct Case {
        const char* name;
        Bytes data;
        double maxRatio;  // encoded size / input size must stay at or below this
    };
    const std::vector<Case> cases = {
        {"empty", {}, 100},
        {"one byte", {0x42}, 100},
        {"three bytes", toBytes("abc"), 100},
        {"text", vector("gpl-x8", ".bin"), 0.2},
        {"multilingual text", vector("multilingual", ".bin"), 0.2},
        {"document JSON", toBytes(json), 0.3},
        {"license texts, several blocks", vector("licenses-3m", ".bin"), 0.5},
        {"random bytes are stored", randomBytes(300000, 7), 1.001},
        {"all zeros", Bytes(5 * 1024 * 1024, 0), 0.01},
        {"short period", periodic, 1.01},
        {"runs of every length", longRuns, 0.1},
    };
    for (const auto& c : cases) {
        const Bytes encoded = Lzfse::encode(c.data);
        EXPECT_EQ(Lzfse::decode(encoded), c.data) << c.name;
        if (c.data.size() > 1000) {
            EXPECT_LE(static_cast<double>(encoded.size()), c.maxRatio * static_cast<double>(c.data.size())) << c.name;
        }
    }
}

TEST(LzfseTest, RefusesOutputPastTheCallersCap) {
    const Bytes data = vector("repeat-200k", ".bin");
    for (const Bytes& stream : {vector("repeat-200k", ".lzfse"), Lzfse::encode(data)}) {
        EXPECT_EQ(Lzfse::decode(stream, data.size()), data);
        EXPECT_THROW(Lzfse::decode(stream, data.size() - 1), LzfseError);
    }
    // A header may claim a huge size cheaply; the cap refuses it before any work.
    Bytes claim = toBytes("bvxn");
    putLe32(claim, 0xFFFFFFFF);
    putLe32(claim, 8);
    EXPECT_THROW(Lzfse::decode(cat({claim, kLzvnEnd, kEnd}), 1 << 20), LzfseError);
}

}  // namespace
}  // namespace nivlet
