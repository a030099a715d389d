#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/Bytes.h"
#include "platform/Error.h"

namespace nivlet {

// A byte stream that is not a readable LZFSE stream, or one that would decode to more
// than the caller allows. `what()` says what is wrong in one sentence.
class LzfseError : public Error {
public:
    using Error::Error;
};

// LZFSE streams: the block sequence ("bvx-", "bvxn", "bvx1", "bvx2", ended by "bvx$")
// that Apple's data compression library writes and reads, with no container around it.
namespace Lzfse {

// The most a stream may decode to unless the caller says otherwise. No ratio cap: a page
// of repeated text legitimately expands several hundred times.
inline constexpr std::size_t kDefaultMaxOutput = std::size_t{512} << 20;

// Decodes a whole stream. Throws LzfseError for a damaged or truncated stream, for any
// length pointing past the input or the block's output, for bad entropy tables, and when
// the output would exceed `maxOutput` bytes. Bytes after the end-of-stream block are
// ignored, as Apple's decoder does.
Bytes decode(std::span<const std::uint8_t> stream, std::size_t maxOutput = kDefaultMaxOutput);
inline Bytes decode(const Bytes& stream, std::size_t maxOutput = kDefaultMaxOutput) {
    return decode(std::span<const std::uint8_t>(stream), maxOutput);
}

// Encodes `data`: under 4 KiB as one LZVN block, larger inputs as compressed blocks, any
// block that would not shrink stored as it is; then ends the stream. Any LZFSE decoder
// reads the result.
Bytes encode(std::span<const std::uint8_t> data);
inline Bytes encode(const Bytes& data) { return encode(std::span<const std::uint8_t>(data)); }

}  // namespace Lzfse
}  // namespace nivlet
