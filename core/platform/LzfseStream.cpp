#include "platform/Lzfse.h"

#include "platform/LzfseDetail.h"

namespace nivlet {

namespace lzfse_detail {
namespace {

constexpr std::size_t kFseThreshold = 4096;

void need(std::size_t available, std::size_t wanted, const char* what) {
    if (available < wanted) fail(std::string("the stream ends inside ") + what);
}

// Output sizes no larger than this many times the stream are reserved at once; beyond it
// the buffer grows as data arrives (valid streams of repeated text do expand further).
constexpr std::size_t kPlausibleExpansion = 64;

// The sum of the raw sizes the block headers declare, read without decoding; it stops at
// the end marker or at the first header it cannot walk past, which decoding then reports.
std::size_t declaredSize(std::span<const std::uint8_t> stream) {
    std::size_t total = 0, at = 0;
    while (stream.size() - at >= 8) {
        const std::uint8_t* block = stream.data() + at;
        const std::size_t left = stream.size() - at;
        std::uint64_t extent = 0;
        switch (readLe32(block)) {
            case kUncompressed: extent = 8 + std::uint64_t{readLe32(block + 4)}; break;
            case kLzvn:
                if (left < 12) return total;
                extent = 12 + std::uint64_t{readLe32(block + 8)};
                break;
            case kLzfseV1:
                if (left < kV1HeaderSize) return total;
                extent = kV1HeaderSize + std::uint64_t{readLe32(block + 20)} + readLe32(block + 24);
                break;
            case kLzfseV2: {
                if (left < kV2FixedHeaderSize) return total;
                const std::uint64_t v0 = readLe64(block + 8), v1 = readLe64(block + 16), v2 = readLe64(block + 24);
                extent = (v2 & 0xFFFFFFFF) + (v0 >> 20 & 0xFFFFF) + (v1 >> 40 & 0xFFFFF);
                break;
            }
            default: return total;
        }
        total += readLe32(block + 4);
        if (extent < 8 || extent > left || total > (std::size_t{1} << 48)) return total;
        at += static_cast<std::size_t>(extent);
    }
    return total;
}

}  // namespace
}  // namespace lzfse_detail

Bytes Lzfse::decode(std::span<const std::uint8_t> stream, std::size_t maxOutput) {
    using namespace lzfse_detail;
    Output out(maxOutput);
    out.expect(declaredSize(stream), stream.size() * kPlausibleExpansion + 65536);
    std::size_t at = 0;
    for (;;) {
        const std::size_t left = stream.size() - at;
        if (left < 4) fail("the stream ends before its end-of-stream marker");
        const std::uint8_t* block = stream.data() + at;
        const std::uint32_t magic = readLe32(block);
        switch (magic) {
            case kEndOfStream:
                return out.finish();
            case kUncompressed: {
                need(left, 8, "a stored block header");
                const std::uint32_t rawSize = readLe32(block + 4);
                need(left - 8, rawSize, "a stored block");
                out.beginBlock(rawSize);
                out.literals(block + 8, rawSize);
                at += 8 + std::size_t{rawSize};
                break;
            }
            case kLzvn: {
                need(left, 12, "an LZVN block header");
                const std::uint32_t rawSize = readLe32(block + 4);
                const std::uint32_t payloadSize = readLe32(block + 8);
                need(left - 12, payloadSize, "an LZVN block");
                out.beginBlock(rawSize);
                decodeLzvn(stream.subspan(at + 12, payloadSize), out);
                at += 12 + std::size_t{payloadSize};
                break;
            }
            case kLzfseV1:
            case kLzfseV2:
                at += decodeFseBlock(stream.subspan(at), out);
                break;
            default:
                fail("a block starts with an unknown magic");
        }
    }
}

Bytes Lzfse::encode(std::span<const std::uint8_t> data) {
    using namespace lzfse_detail;
    Bytes out;
    out.reserve(data.size() / 2 + 64);
    // Compressed blocks carry some hundred bytes of tables, which small inputs do not earn
    // back; above that they beat LZVN, and a block that does not shrink is stored instead.
    if (data.size() >= kFseThreshold) {
        encodeFseBlocks(data, out);
        appendLe32(out, kEndOfStream);
        return out;
    }
    if (data.empty()) {
        appendLe32(out, kEndOfStream);
        return out;
    }
    Bytes payload;
    encodeLzvn(data, payload);
    if (payload.size() + 12 < data.size() + 8) {
        appendLe32(out, kLzvn);
        appendLe32(out, static_cast<std::uint32_t>(data.size()));
        appendLe32(out, static_cast<std::uint32_t>(payload.size()));
        out.insert(out.end(), payload.begin(), payload.end());
    } else {
        appendLe32(out, kUncompressed);
        appendLe32(out, static_cast<std::uint32_t>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    }
    appendLe32(out, kEndOfStream);
    return out;
}

}  // namespace nivlet
