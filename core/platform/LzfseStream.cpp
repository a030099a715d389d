#include "platform/Lzfse.h"

#include "platform/LzfseDetail.h"

namespace nivlet {

using namespace lzfse_detail;

namespace {

// LZVN distances reach 64 KiB back, so blocks much larger than that gain little; keeping
// them bounded keeps the encoder's working set small.
constexpr std::size_t kEncodeBlockSize = std::size_t{1} << 20;
constexpr std::size_t kFseThreshold = 4096;

void need(std::size_t available, std::size_t wanted, const char* what) {
    if (available < wanted) fail(std::string("the stream ends inside ") + what);
}

}  // namespace

Bytes Lzfse::decode(std::span<const std::uint8_t> stream, std::size_t maxOutput) {
    Output out(maxOutput);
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
    Bytes out;
    out.reserve(data.size() / 2 + 64);
    // Compressed blocks carry some hundred bytes of tables, which small inputs do not earn
    // back; above that they beat LZVN, unless the data does not compress at all.
    if (data.size() >= kFseThreshold) {
        encodeFseBlocks(data, out);
        if (out.size() < data.size()) {
            appendLe32(out, kEndOfStream);
            return out;
        }
        out.clear();
    }
    Bytes payload;
    for (std::size_t at = 0; at < data.size(); at += kEncodeBlockSize) {
        const auto chunk = data.subspan(at, std::min(kEncodeBlockSize, data.size() - at));
        payload.clear();
        encodeLzvn(chunk, payload);
        if (payload.size() + 12 < chunk.size() + 8) {
            appendLe32(out, kLzvn);
            appendLe32(out, static_cast<std::uint32_t>(chunk.size()));
            appendLe32(out, static_cast<std::uint32_t>(payload.size()));
            out.insert(out.end(), payload.begin(), payload.end());
        } else {
            appendLe32(out, kUncompressed);
            appendLe32(out, static_cast<std::uint32_t>(chunk.size()));
            out.insert(out.end(), chunk.begin(), chunk.end());
        }
    }
    appendLe32(out, kEndOfStream);
    return out;
}

}  // namespace nivlet
