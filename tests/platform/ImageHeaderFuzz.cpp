// libFuzzer target: any bytes either read as an image header or give nothing, without a
// read past their end; a resolution read is always a positive number.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/ImageHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto header = nivlet::ImageHeader::read(std::span<const std::uint8_t>(data, size));
    if (header && header->dpiWidth && !(*header->dpiWidth > 0)) std::abort();
    return 0;
}
