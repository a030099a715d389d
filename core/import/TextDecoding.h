#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Bytes of a file in an unknown encoding turned into UTF-8 text.
namespace nivlet::Importer {

// The text of a file's bytes, by the first rule that yields one: valid UTF-8; UTF-32 or
// UTF-16 after a byte-order mark (nothing when that decoding fails); UTF-8 with each
// ill-formed sequence replaced by U+FFFD, when at least two well-formed non-ASCII characters
// stand for each replacement; Windows-1252; ISO Latin-1. A byte-order mark is not part of
// the text.
std::optional<std::string> decodeText(std::string_view bytes);

// A file name's bytes as text a person reads (a title): valid UTF-8 as it is; else decoded in
// the character set the locale names when that is not UTF-8 (LC_ALL, LC_CTYPE or LANG, as in
// fr_FR.ISO-8859-15) and holds every byte; else as Windows-1252, else as ISO Latin-1, which
// decode every byte.
std::string decodeName(std::string_view bytes);

// How much of a file's start `looksBinary` looks at.
inline constexpr std::size_t binaryProbeLength = 8192;

// True for bytes that are not text in any encoding the decoder knows: a NUL among the first
// 8 KiB without a UTF-16 or UTF-32 byte-order mark. Latin-1 decodes every byte, so without
// this test an executable or an image would come out as a page of garbage.
bool looksBinary(std::string_view bytes);

}  // namespace nivlet::Importer
