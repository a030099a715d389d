#include "platform/URL.h"
#include "platform/ASCII.h"

#include "platform/Text.h"

namespace nivlet::URL {

static bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the scheme part including ":"; 0 when the text has no scheme.
static std::size_t schemeLength(std::string_view text) {
    if (text.empty() || !isAlpha(text[0])) return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':') return i + 1;
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    return 0;
}

std::optional<std::string> scheme(std::string_view text) {
    const std::size_t n = schemeLength(text);
    if (n == 0) return std::nullopt;
    return Text::lowercased(text.substr(0, n - 1));
}

bool isValid(std::string_view text) {
    if (text.empty()) return false;
    if (text.front() == ':') return false;  // an empty scheme
    std::string_view rest = text.substr(schemeLength(text));
    if (rest.substr(0, 2) == "//") {
        std::string_view authority = rest.substr(2);
        authority = authority.substr(0, authority.find_first_of("/?#"));
        const auto open = authority.find('[');
        const auto close = authority.find(']');
        if ((open == std::string_view::npos) != (close == std::string_view::npos)) return false;
        if (open != std::string_view::npos && close < open) return false;
    }
    return true;
}

std::string path(std::string_view text) {
    std::string_view rest = text.substr(schemeLength(text));
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const auto end = rest.find_first_of("/?#");
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string out;
    out.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && ASCII::hexValue(rest[i + 1]) >= 0 && ASCII::hexValue(rest[i + 2]) >= 0) {
            out += static_cast<char>(ASCII::hexValue(rest[i + 1]) * 16 + ASCII::hexValue(rest[i + 2]));
            i += 2;
        } else {
            out += rest[i];
        }
    }
    return out;
}

std::optional<std::string> removingPercentEncoding(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || ASCII::hexValue(text[i + 1]) < 0 || ASCII::hexValue(text[i + 2]) < 0) return std::nullopt;
        out += static_cast<char>(ASCII::hexValue(text[i + 1]) * 16 + ASCII::hexValue(text[i + 2]));
        i += 2;
    }
    if (!Text::isValidUTF8(out)) return std::nullopt;
    return out;
}

std::string pathExtension(std::string_view text) {
    std::string p = path(text);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const auto slash = p.rfind('/');
    const std::string last = slash == std::string::npos ? p : p.substr(slash + 1);
    const auto dot = last.rfind('.');
    return dot == std::string::npos ? std::string() : last.substr(dot + 1);
}

}  // namespace nivlet::URL
