#include "model/CompactJson.h"

#include <array>
#include <charconv>
#include <cmath>

namespace nivlet {

namespace {

constexpr std::string_view hexDigits = "0123456789abcdef";

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence that starts with the non-ASCII byte at `p`, or 0
// when there is none (the same sequences nlohmann's decoder accepts: no overlong forms, no
// surrogates, nothing past U+10FFFF).
std::size_t sequenceLength(const unsigned char* p, const unsigned char* end) {
    const unsigned char lead = p[0];
    const auto left = static_cast<std::size_t>(end - p);
    if (lead >= 0xC2 && lead <= 0xDF) return left >= 2 && continuation(p[1]) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !continuation(p[2])) return 0;
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
        return p[1] >= low && p[1] <= high ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !continuation(p[2]) || !continuation(p[3])) return 0;
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
        return p[1] >= low && p[1] <= high ? 4 : 0;
    }
    return 0;
}

}  // namespace

void CompactJson::beginObject() {
    separate();
    out_ += '{';
    needsComma_ = false;
}

void CompactJson::endObject() {
    out_ += '}';
    needsComma_ = true;
}

void CompactJson::beginArray() {
    separate();
    out_ += '[';
    needsComma_ = false;
}

void CompactJson::endArray() {
    out_ += ']';
    needsComma_ = true;
}

void CompactJson::key(std::string_view name) {
    string(name);
    out_ += ':';
    needsComma_ = false;
}

void CompactJson::string(std::string_view text) {
    separate();
    needsComma_ = true;
    const std::size_t start = out_.size();
    out_ += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    const auto* copied = p;
    while (p != end) {
        const unsigned char c = *p;
        if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
            ++p;
            continue;
        }
        if (c >= 0x80) {
            const std::size_t length = sequenceLength(p, end);
            if (length == 0) return replacingString(text, start);
            p += length;
            continue;
        }
        out_.append(reinterpret_cast<const char*>(copied), static_cast<std::size_t>(p - copied));
        switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\b': out_ += "\\b"; break;
            case '\t': out_ += "\\t"; break;
            case '\n': out_ += "\\n"; break;
            case '\f': out_ += "\\f"; break;
            case '\r': out_ += "\\r"; break;
            default:
                out_ += "\\u00";
                out_ += hexDigits[c >> 4];
                out_ += hexDigits[c & 0xF];
        }
        copied = ++p;
    }
    out_.append(reinterpret_cast<const char*>(copied), static_cast<std::size_t>(end - copied));
    out_ += '"';
}

void CompactJson::replacingString(std::string_view text, std::size_t start) {
    out_.resize(start);
    out_ += ordered_json(std::string(text)).dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

void CompactJson::integer(std::int64_t value) {
    separate();
    needsComma_ = true;
    std::array<char, 24> digits;
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out_.append(digits.data(), static_cast<std::size_t>(written.ptr - digits.data()));
}

void CompactJson::number(double value) {
    if (!std::isfinite(value)) return null();
    separate();
    needsComma_ = true;
    std::array<char, 64> digits;
    const char* written = nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), value);
    out_.append(digits.data(), static_cast<std::size_t>(written - digits.data()));
}

void CompactJson::boolean(bool value) {
    separate();
    needsComma_ = true;
    out_ += value ? "true" : "false";
}

void CompactJson::null() {
    separate();
    needsComma_ = true;
    out_ += "null";
}

void CompactJson::tree(const ordered_json& value) {
    separate();
    needsComma_ = true;
    out_ += value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

}  // namespace nivlet
