#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/Bytes.h"

namespace nivlet::Base64 {

// The bytes `text` encodes. Characters outside the Base64 alphabet (line breaks, spaces,
// anything else) are ignored; what remains must be whole groups of four characters, with
// "=" padding only at the very end, or the text decodes to nothing.
std::optional<Bytes> decode(std::string_view text);

// The number of bytes `text` decodes to at most, counted without decoding, so that a text
// too long to take can be refused before any of it is decoded.
std::size_t decodedSizeBound(std::string_view text);

}  // namespace nivlet::Base64
