#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>
#include <string>
#include <string_view>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace nivlet::Text {

// Text is UTF-8 everywhere; these convert where a count or an offset is in UTF-16 units.

bool isValidUTF8(std::string_view text);
// `text` as it is when it is valid UTF-8; otherwise with every invalid sequence as U+FFFD.
std::string validUTF8(std::string_view text);
// `text` as it is when it is valid UTF-8; otherwise with every byte of an invalid sequence
// written \xE9 (hexadecimal): a Linux file name is bytes, and shown this way it stays one name.
std::string withBytesEscaped(std::string_view text);

// Invalid sequences become U+FFFD.
icu::UnicodeString toUTF16(std::string_view text);
std::string toUTF8(const icu::UnicodeString& text);

std::size_t utf16Length(std::string_view text);

// The UTF-16 range [start, start + length) of `text` as UTF-8, clamped to the text and
// widened or narrowed to code-point boundaries so a surrogate pair is never split.
std::string utf16Slice(std::string_view text, std::size_t start, std::size_t length);

}  // namespace nivlet::Text


namespace nivlet::Text {

bool isASCII(std::string_view text);

// Canonical equivalence, the equality of text everywhere in the records: equal bytes, or
// equal after NFC. `canonicalHash` agrees with it (equal strings hash alike).
bool canonicallyEqual(std::string_view a, std::string_view b);
std::size_t canonicalHash(std::string_view text);
std::string nfc(std::string_view text);
// Puts `text` in NFC where it stands: text already in NFC (all ASCII text is) is not copied.
void makeNfc(std::string& text);

// Byte offsets in `text` where user-perceived characters (extended grapheme clusters)
// begin, followed by text.size(); {0} for the empty text.
std::vector<std::size_t> graphemeBoundaries(std::string_view text);
std::size_t graphemeCount(std::string_view text);

// The first scalar of `text` (U+FFFD for an invalid sequence); -1 for the empty text.
UChar32 firstScalar(std::string_view text);

// The Unicode White_Space property.
bool isWhiteSpace(UChar32 c);
// Foundation's "white space and newlines" set: Zs, Zl, Zp, tab to carriage return, U+0085.
bool isWhitespaceOrNewline(UChar32 c);
// White space other than newlines: tab and the space separators (Zs).
bool isSpaceOrTab(UChar32 c);
// Open punctuation (Ps) or initial quote (Pi).
bool isOpening(UChar32 c);
// Letters, numbers and private use (Lu Ll Lt Lm Lo Nd Nl No Co).
bool isWordCharacter(UChar32 c);

// Lower case by the root locale; ASCII text takes a fast path.
std::string lowercased(std::string_view text);

// Trims characters for which `drop` holds from both ends.
std::string_view trimmed(std::string_view text, bool (*drop)(UChar32));

// A UTF-16 range: start and length in code units.
struct Range {
    std::int32_t location = 0;
    std::int32_t length = 0;
    std::int32_t end() const { return location + length; }
    bool operator==(const Range&) const = default;
};

// Word tokens of a span of UTF-16 text by the dictionary-based word break rules (Thai, Lao,
// Khmer, Myanmar and CJK are segmented by dictionary): letters, numbers, kana and ideographs;
// spaces and punctuation are not tokens. Ranges are relative to the span's start. One
// tokenizer copies a per-thread prototype once and is then reused; it is not shareable.
class WordTokenizer {
public:
    WordTokenizer();
    ~WordTokenizer();
    WordTokenizer(const WordTokenizer&) = delete;
    WordTokenizer& operator=(const WordTokenizer&) = delete;

    std::vector<Range> tokens(const char16_t* units, std::int32_t length);

private:
    struct Iterator;
    Iterator* iterator_;
};

}  // namespace nivlet::Text
