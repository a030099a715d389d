// libFuzzer target: any input either decodes or is refused with LzfseError, and the
// encoder's output for the same bytes decodes back to them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/Lzfse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    try {
        nivlet::Lzfse::decode(input, std::size_t{1} << 20);
    } catch (const nivlet::LzfseError&) {
    }
    const nivlet::Bytes original(input.begin(), input.end());
    if (nivlet::Lzfse::decode(nivlet::Lzfse::encode(input)) != original) std::abort();
    return 0;
}
