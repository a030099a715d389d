#include "import/FontStyle.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "platform/ASCII.h"

namespace nivlet {

namespace {

// Names of monospaced fonts and families that no ordinary word holds, found anywhere in the
// name with spaces, hyphens and letter case ignored ("CourierNewPSMT", "couriernew", "Lucida
// Console", "NimbusMonL-Regu", "Monospace821BT").
constexpr std::array<std::string_view, 11> monospaceNames{"courier",    "consolas",     "lucidaconsole", "menlo",
                                                          "monaco",     "inconsolata",  "typewriter",    "fixedsys",
                                                          "lettergothic", "monospace", "nimbusmon"};
// Words that name monospaced fonts but also sit inside other words ("code" in Unicode and
// Encode, "mono" in Monotype): they count only as words of their own.
constexpr std::array<std::string_view, 4> monospaceWords{"mono", "code", "fixed", "cursor"};
// TeX's typewriter fonts, named by family and shape codes and then a design size: Computer
// Modern (cmtt10, cmsltt10), the EC fonts and their Type 1 versions (ectt1000, SFTT1000,
// SFIT0900), Latin Modern and the Times-like txfonts and newtx (txtt, txbtt, t1xtt).
constexpr std::array<std::string_view, 16> texTypewriters{"cmtt", "cmitt", "cmsltt", "cmtcsc", "ectt", "ecit",
                                                          "ecst", "ectc",  "sftt",   "sfit",   "sfst", "sftc",
                                                          "lmtt", "txtt",  "txbtt",  "t1xtt"};

bool isCapitalLetter(char c) { return c >= 'A' && c <= 'Z'; }
// Bytes outside ASCII count as lower-case letters: they continue a word and never start one.
bool isSmallLetterLike(char c) { return (c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80; }

int characterKind(char c) { return ASCII::isDigit(c) ? 1 : (isCapitalLetter(c) || isSmallLetterLike(c)) ? 2 : 0; }

// Whether a new word starts at `i`, inside a run of letters and digits: where letters meet
// digits, and where a capital follows a small letter or starts a capitalised word ("LMMono").
bool startsWord(std::string_view name, std::size_t i) {
    const char c = name[i], before = name[i - 1];
    if (characterKind(c) != characterKind(before)) return true;
    if (!isCapitalLetter(c)) return false;
    return isSmallLetterLike(before) ||
           (isCapitalLetter(before) && i + 1 < name.size() && isSmallLetterLike(name[i + 1]));
}

// Calls `visit` with each word of a font name, as written: the pieces between characters that
// are neither letters nor digits, cut again where a word starts ("ArialUnicodeMS" gives Arial,
// Unicode, MS; "LMMono10" gives LM, Mono, 10).
template <class Visit>
void forEachNameWord(std::string_view name, Visit visit) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        const bool gap = i == name.size() || characterKind(name[i]) == 0;
        const bool next = !gap && i > start && startsWord(name, i);
        if ((gap || next) && i > start) visit(name.substr(start, i - start));
        if (gap) start = i + 1;
        if (next) start = i;
    }
}

bool equalsIgnoringCase(std::string_view text, std::string_view lowered) {
    return text.size() == lowered.size() &&
           std::equal(text.begin(), text.end(), lowered.begin(), [](char a, char b) { return ASCII::lower(a) == b; });
}

// The name without the tag of a font subset: six capitals and "+" ("ABCDEF+Times-Bold").
std::string_view withoutSubsetTag(std::string_view name) {
    if (name.size() > 7 && name[6] == '+' &&
        std::all_of(name.begin(), name.begin() + 6, [](char c) { return isCapitalLetter(c); }))
        name.remove_prefix(7);
    return name;
}

bool isTexTypewriter(std::string_view name) {
    std::string stem;
    for (const char c : name.substr(0, name.find_first_of("-,"))) stem.push_back(ASCII::lower(c));
    while (!stem.empty() && ASCII::isDigit(stem.back())) stem.pop_back();
    return std::find(texTypewriters.begin(), texTypewriters.end(), stem) != texTypewriters.end();
}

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

    mono = isMonospaceFontName(name);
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

bool isMonospaceFontName(std::string_view fontName) {
    const std::string_view name = withoutSubsetTag(fontName);
    if (isTexTypewriter(name)) return true;
    bool monoWord = false;
    std::string squeezed;  // the words lower-cased and run together
    squeezed.reserve(name.size());
    forEachNameWord(name, [&](std::string_view word) {
        monoWord = monoWord || std::any_of(monospaceWords.begin(), monospaceWords.end(),
                                           [&](std::string_view mono) { return equalsIgnoringCase(word, mono); });
        for (const char c : word) squeezed.push_back(ASCII::lower(c));
    });
    return monoWord || std::any_of(monospaceNames.begin(), monospaceNames.end(), [&](std::string_view part) {
               return squeezed.find(part) != std::string::npos;
           });
}

}  // namespace nivlet
