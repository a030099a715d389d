#include "import/FontStyle.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace nivlet {

namespace {

std::vector<std::string> splitPieces(const std::string& text, std::string_view separators) {
    std::vector<std::string> out;
    std::string current;
    for (char c : text) {
        if (separators.find(c) != std::string_view::npos) {
            if (!current.empty()) out.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

bool containsAny(const std::string& text, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return text.find(w) != std::string::npos; });
}

}  // namespace

// Plain byte tests on the ASCII-lower-cased name: font names are ASCII in practice, and bytes
// outside it are left alone.
FontStyle::FontStyle(const std::string& fontName) {
    name = fontName;
    std::size_t plus = name.find('+');
    if (plus == 6) name = name.substr(7);

    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c);
    });

    std::vector<std::string> parts = splitPieces(name, "-,");
    family = parts.empty() ? name : parts.front();

    mono = containsAny(lower, {"mono", "courier", "consol", "menlo", "code", "inconsolata", "typewriter", "fixed",
                               "lucidaconsole", "andale", "cmtt", "sfmono", "monaco", "letter gothic"});
    bold = containsAny(lower, {"bold", "black", "heavy", "semibold", "demi", "cmbx", "cmb10"}) || lower.ends_with("-bd") ||
           lower.ends_with("bd");

    std::vector<std::string> lowerParts = splitPieces(lower, "-");
    std::string stylePart;
    for (std::size_t i = 1; i < lowerParts.size(); ++i) stylePart += (i > 1 ? "-" : "") + lowerParts[i];
    static constexpr std::array<std::string_view, 12> italicStyles = {
        "it", "bdit", "boldit", "semiboldit", "lightit", "mediumit", "boldcondit", "semiboldcondit", "condit", "ita", "i", "bi"};
    italic = containsAny(lower, {"italic", "oblique", "cmti", "cmsl", "cmmi"}) ||
             std::find(italicStyles.begin(), italicStyles.end(), stylePart) != italicStyles.end();
}

}  // namespace nivlet
