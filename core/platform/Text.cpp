#include "platform/Text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/utext.h>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace nivlet::Text {

bool isValidUTF8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        // ASCII a word at a time: most text, and all of JSON's syntax, is ASCII.
        if (length - i >= 8) {
            uint64_t word;
            std::memcpy(&word, bytes + i, sizeof word);
            if ((word & 0x8080808080808080u) == 0) {
                i += 8;
                continue;
            }
        }
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return text.size() <= static_cast<std::size_t>(INT32_MAX);
}

std::string validUTF8(std::string_view text) {
    if (isValidUTF8(text)) return std::string(text);
    return toUTF8(toUTF16(text));
}

std::string withBytesEscaped(std::string_view text) {
    if (isValidUTF8(text)) return std::string(text);
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // At most a short run of bytes is looked at from each place, so any length works.
        const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size() - i, 4));
        int32_t used = 0;
        UChar32 c;
        U8_NEXT(bytes + i, used, length, c);
        if (c < 0) {
            for (int32_t k = 0; k < used; ++k) {
                out += "\\x";
                out += hexDigits[bytes[i + k] >> 4];
                out += hexDigits[bytes[i + k] & 15];
            }
        } else {
            out.append(text.substr(i, static_cast<std::size_t>(used)));
        }
        i += static_cast<std::size_t>(used);
    }
    return out;
}

icu::UnicodeString toUTF16(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::size_t utf16Length(std::string_view text) {
    return static_cast<std::size_t>(toUTF16(text).length());
}

std::string utf16Slice(std::string_view text, std::size_t start, std::size_t length) {
    const icu::UnicodeString units = toUTF16(text);
    const auto size = static_cast<std::size_t>(units.length());
    std::size_t from = std::min(start, size);
    std::size_t to = std::min(size, from + std::min(length, size - from));
    // A cut inside a surrogate pair moves outwards at the start and inwards at the end.
    if (from > 0 && from < size && U16_IS_TRAIL(units[from]) && U16_IS_LEAD(units[from - 1])) --from;
    if (to > from && to < size && U16_IS_TRAIL(units[to]) && U16_IS_LEAD(units[to - 1])) --to;
    return toUTF8(units.tempSubStringBetween(static_cast<int32_t>(from), static_cast<int32_t>(to)));
}

}  // namespace nivlet::Text


namespace nivlet::Text {

bool isASCII(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

static const icu::Normalizer2& nfcNormalizer() {
    static const icu::Normalizer2* normalizer = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
        if (U_FAILURE(status)) throw std::runtime_error("Unicode normalisation data is missing");
        return n;
    }();
    return *normalizer;
}

static icu::UnicodeString nfcUnits(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = nfcNormalizer().normalize(toUTF16(text), status);
    return U_SUCCESS(status) ? out : toUTF16(text);
}

std::string nfc(std::string_view text) {
    if (isASCII(text)) return std::string(text);
    // Well-formed text is normalised in UTF-8 as it stands: most of it is already in NFC, which
    // ICU then copies through without the round trip through UTF-16.
    if (isValidUTF8(text)) {
        std::string out;
        out.reserve(text.size());
        icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
        UErrorCode status = U_ZERO_ERROR;
        nfcNormalizer().normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink,
                                      nullptr, status);
        if (U_SUCCESS(status)) return out;
    }
    return toUTF8(nfcUnits(text));
}

void makeNfc(std::string& text) {
    if (isASCII(text)) return;
    if (isValidUTF8(text)) {
        UErrorCode status = U_ZERO_ERROR;
        const bool normalized = nfcNormalizer().isNormalizedUTF8(
            icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), status);
        if (U_SUCCESS(status) && normalized) return;
    }
    text = nfc(std::string_view(text));
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (isASCII(a) && isASCII(b)) return false;
    return nfcUnits(a) == nfcUnits(b);
}

std::size_t canonicalHash(std::string_view text) {
    if (isASCII(text)) return std::hash<std::string_view>{}(text);
    const std::string normal = nfc(text);
    return std::hash<std::string_view>{}(normal);
}

namespace {

// Creating a break iterator loads rules and dictionaries; each thread keeps one of each kind.
icu::BreakIterator& threadCharacterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !it) throw std::runtime_error("Unicode break rules are missing");
        return it;
    }();
    return *iterator;
}

const icu::BreakIterator& threadWordPrototype() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !it) throw std::runtime_error("Unicode break rules are missing");
        return it;
    }();
    return *iterator;
}

}  // namespace

std::vector<std::size_t> graphemeBoundaries(std::string_view text) {
    std::vector<std::size_t> bounds;
    bounds.reserve(text.size() + 1);
    if (isASCII(text)) {
        // Every ASCII character is its own cluster, except CR LF.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (i > 0 && text[i] == '\n' && text[i - 1] == '\r') continue;
            bounds.push_back(i);
        }
        bounds.push_back(text.size());
        return bounds;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    icu::BreakIterator& it = threadCharacterIterator();
    it.setText(ut, status);
    if (U_FAILURE(status)) {
        utext_close(ut);
        throw std::runtime_error("Unicode text could not be segmented");
    }
    for (int32_t b = it.first(); b != icu::BreakIterator::DONE; b = it.next()) bounds.push_back(static_cast<std::size_t>(b));
    it.setText(icu::UnicodeString());
    utext_close(ut);
    if (bounds.empty() || bounds.back() != text.size()) bounds.push_back(text.size());
    return bounds;
}

std::size_t graphemeCount(std::string_view text) { return graphemeBoundaries(text).size() - 1; }

UChar32 firstScalar(std::string_view text) {
    if (text.empty()) return -1;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t i = 0;
    UChar32 c;
    U8_NEXT(bytes, i, static_cast<int32_t>(std::min<std::size_t>(text.size(), 8)), c);
    return c < 0 ? 0xFFFD : c;
}

bool isWhiteSpace(UChar32 c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

bool isWhitespaceOrNewline(UChar32 c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    if (c == 0x85) return true;
    const int8_t type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool isSpaceOrTab(UChar32 c) { return c == '\t' || (c < 0x80 ? c == ' ' : u_charType(c) == U_SPACE_SEPARATOR); }

bool isOpening(UChar32 c) {
    const int8_t type = u_charType(c);
    return type == U_START_PUNCTUATION || type == U_INITIAL_PUNCTUATION;
}

bool isWordCharacter(UChar32 c) {
    switch (u_charType(c)) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
    case U_PRIVATE_USE_CHAR: return true;
    default: return false;
    }
}

std::string lowercased(std::string_view text) {
    if (isASCII(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    icu::UnicodeString units = toUTF16(text);
    units.toLower(icu::Locale::getRoot());
    return toUTF8(units);
}

std::string_view trimmed(std::string_view text, bool (*drop)(UChar32)) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !drop(c)) break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !drop(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

struct WordTokenizer::Iterator {
    std::unique_ptr<icu::BreakIterator> iterator;
};

WordTokenizer::WordTokenizer() : iterator_(new Iterator{std::unique_ptr<icu::BreakIterator>(threadWordPrototype().clone())}) {}

WordTokenizer::~WordTokenizer() { delete iterator_; }

std::vector<Range> WordTokenizer::tokens(const char16_t* units, std::int32_t length) {
    std::vector<Range> out;
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUChars(nullptr, units, length, &status);
    icu::BreakIterator& it = *iterator_->iterator;
    it.setText(ut, status);
    if (U_FAILURE(status)) {
        utext_close(ut);
        return out;
    }
    int32_t start = it.first();
    for (int32_t end = it.next(); end != icu::BreakIterator::DONE; start = end, end = it.next()) {
        // Rule statuses from UBRK_WORD_NONE_LIMIT up mark numbers, letters, kana and ideographs.
        if (it.getRuleStatus() >= UBRK_WORD_NONE_LIMIT) out.push_back(Range{start, end - start});
    }
    it.setText(icu::UnicodeString());
    utext_close(ut);
    return out;
}

}  // namespace nivlet::Text
