#include "import/TextDecoding.h"

#include <array>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "platform/Text.h"

namespace nivlet::Importer {

namespace {

void appendScalar(std::string& out, std::uint32_t scalar) {
    char buffer[4];
    std::int32_t length = 0;
    bool failed = false;
    U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), length, 4, static_cast<UChar32>(scalar), failed);
    if (!failed) out.append(buffer, static_cast<std::size_t>(length));
}

bool isScalar(std::uint32_t value) { return value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF); }

enum class Order { little, big };

std::uint32_t unit(std::string_view bytes, std::size_t at, std::size_t width, Order order) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[order == Order::little ? at + width - 1 - i : at + i]);
        value = (value << 8) | byte;
    }
    return value;
}

// The text after a 4-byte mark; nothing when the length is not whole units or a unit is not
// a Unicode scalar.
std::optional<std::string> utf32(std::string_view bytes, Order order) {
    if (bytes.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 4; at < bytes.size(); at += 4) {
        const std::uint32_t value = unit(bytes, at, 4, order);
        if (!isScalar(value)) return std::nullopt;
        appendScalar(out, value);
    }
    return out;
}

// The text after a 2-byte mark; nothing for an odd length or a surrogate without its pair.
std::optional<std::string> decodedUTF16(std::string_view bytes, Order order) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 2; at < bytes.size(); at += 2) {
        std::uint32_t value = unit(bytes, at, 2, order);
        if (value >= 0xDC00 && value <= 0xDFFF) return std::nullopt;
        if (value >= 0xD800 && value <= 0xDBFF) {
            if (at + 4 > bytes.size()) return std::nullopt;
            const std::uint32_t low = unit(bytes, at + 2, 2, order);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        }
        appendScalar(out, value);
    }
    return out;
}

// UTF-8 with every maximal ill-formed subpart replaced by U+FFFD, kept only when the
// well-formed non-ASCII characters are at least twice the replacements (a file that is
// mostly UTF-8 with a stray byte); a replacement character already in the bytes counts as
// a replacement.
std::optional<std::string> repairedUTF8(std::string_view bytes) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::string out;
    out.reserve(bytes.size() + 16);
    std::size_t bad = 0;
    std::size_t good = 0;
    std::int32_t at = 0;
    while (at < length) {
        if (data[at] < 0x80) {
            out += static_cast<char>(data[at++]);
            continue;
        }
        const std::int32_t start = at;
        UChar32 c;
        U8_NEXT(data, at, length, c);
        if (c < 0 || c == 0xFFFD) {
            ++bad;
            out += replacement;
        } else {
            ++good;
            out.append(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
        }
    }
    if (good < 2 * bad) return std::nullopt;
    return out;
}

// Windows-1252 for 0x80-0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr std::array<std::uint16_t, 32> windows1252High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::optional<std::string> windows1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) {
            out += c;
        } else if (byte < 0xA0) {
            const std::uint16_t scalar = windows1252High[byte - 0x80];
            if (scalar == 0) return std::nullopt;
            appendScalar(out, scalar);
        } else {
            appendScalar(out, byte);
        }
    }
    return out;
}

std::string latin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) appendScalar(out, static_cast<std::uint8_t>(c));
    return out;
}

using namespace std::string_view_literals;
constexpr auto utf32Little = "\xFF\xFE\x00\x00"sv;
constexpr auto utf32Big = "\x00\x00\xFE\xFF"sv;
constexpr auto utf16Little = "\xFF\xFE"sv;
constexpr auto utf16Big = "\xFE\xFF"sv;

bool hasWideMark(std::string_view bytes) {
    return bytes.starts_with(utf32Little) || bytes.starts_with(utf32Big) || bytes.starts_with(utf16Little) ||
           bytes.starts_with(utf16Big);
}

// The character set the environment's locale names (LC_ALL, else LC_CTYPE, else LANG: the part
// after "." and before "@", as in fr_FR.ISO-8859-15), when it is a legacy one: not UTF-8. A
// locale that names none says nothing.
std::optional<std::string> legacyLocaleCharset() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') continue;
        const std::string_view locale = value;
        const std::size_t dot = locale.find('.');
        if (dot == std::string_view::npos) return std::nullopt;
        const std::string charset(locale.substr(dot + 1, locale.find('@', dot) - dot - 1));
        std::string folded;
        for (const char c : charset) {
            if (std::isalnum(static_cast<unsigned char>(c))) folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (folded.empty() || folded == "utf8") return std::nullopt;
        return charset;
    }
    return std::nullopt;
}

// `bytes` in `charset` as UTF-8; nothing when ICU does not know the set or a byte is not in it.
std::optional<std::string> decodedAs(const std::string& charset, std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open(charset.c_str(), &status), ucnv_close);
    if (U_FAILURE(status)) return std::nullopt;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    const icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), converter.get(), status);
    if (U_FAILURE(status)) return std::nullopt;
    std::string out;
    return text.toUTF8String(out);
}

}  // namespace

std::string decodeName(std::string_view bytes) {
    if (Text::isValidUTF8(bytes)) return std::string(bytes);
    if (const auto charset = legacyLocaleCharset()) {
        if (auto text = decodedAs(*charset, bytes)) return std::move(*text);
    }
    if (auto text = windows1252(bytes)) return std::move(*text);
    return latin1(bytes);
}

std::optional<std::string> decodeText(std::string_view bytes) {
    if (Text::isValidUTF8(bytes)) return std::string(bytes);
    // The UTF-32 marks first: FF FE 00 00 also begins with the UTF-16 little-endian mark.
    if (bytes.starts_with(utf32Little)) return utf32(bytes, Order::little);
    if (bytes.starts_with(utf32Big)) return utf32(bytes, Order::big);
    if (bytes.starts_with(utf16Little)) return decodedUTF16(bytes, Order::little);
    if (bytes.starts_with(utf16Big)) return decodedUTF16(bytes, Order::big);
    if (auto text = repairedUTF8(bytes)) return text;
    if (auto text = windows1252(bytes)) return text;
    return latin1(bytes);
}

bool looksBinary(std::string_view bytes) {
    if (hasWideMark(bytes)) return false;
    return bytes.substr(0, binaryProbeLength).find('\0') != std::string_view::npos;
}

}  // namespace nivlet::Importer
