#include "model/FigurePage.h"
#include "platform/ASCII.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "platform/FloatText.h"
#include "platform/ICUPattern.h"

namespace nivlet {

namespace {

// The viewBox is read by a single pass that finds what the pattern
//   (?i)<svg\b[^>]*\bviewBox\s*=\s*["']([^"']*)["']
// finds (then the first viewBox attribute inside that match, which is the value used), without
// a regular-expression engine: on a page of unclosed svg tags the engine starts over from each
// of them and scans to the end, so a large page took quadratic time or gave up.

constexpr std::size_t none = std::string_view::npos;

// A code point read as the pattern engine reads it: malformed bytes as one replacement character.
UChar32 codePointAt(std::string_view text, std::size_t at, std::size_t& next) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto i = static_cast<std::int32_t>(at);
    UChar32 c;
    U8_NEXT(bytes, i, static_cast<std::int32_t>(text.size()), c);
    next = static_cast<std::size_t>(i);
    return c < 0 ? 0xFFFD : c;
}
UChar32 codePointBefore(std::string_view text, std::size_t at, std::size_t& start) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto i = static_cast<std::int32_t>(at);
    UChar32 c;
    U8_PREV(bytes, 0, i, c);
    start = static_cast<std::size_t>(i);
    return c < 0 ? 0xFFFD : c;
}

// "\w" of the pattern engine.
bool isNameCharacter(UChar32 c) {
    if (c == 0x200C || c == 0x200D || u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    return (U_GET_GC_MASK(c) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}
// Characters a word boundary looks through: combining marks and format characters.
bool isCombining(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) || u_charType(c) == U_FORMAT_CHAR; }

// A word boundary right after a word character ending at `at`.
bool boundaryAfterWord(std::string_view text, std::size_t at) {
    if (at >= text.size()) return true;
    std::size_t next = 0;
    const UChar32 c = codePointAt(text, at, next);
    return !isCombining(c) && !isNameCharacter(c);
}
// A word boundary right before a word character starting at `at`.
bool boundaryBeforeWord(std::string_view text, std::size_t at) {
    while (at > 0) {
        const UChar32 c = codePointBefore(text, at, at);
        if (!isCombining(c)) return !isNameCharacter(c);
    }
    return true;
}

// Where `word` (lower case ASCII) starts, in any case, at or after `from` and ending by `end`.
std::size_t findFolded(std::string_view text, std::string_view word, std::size_t from, std::size_t end) {
    for (std::size_t at = from; at + word.size() <= end; ++at) {
        std::size_t i = 0;
        while (i < word.size() && ASCII::lower(text[at + i]) == word[i]) ++i;
        if (i == word.size()) return at;
    }
    return none;
}

// The next quote of either kind. Remembers where the text has no more quotes, so that the
// searches of one page together read each byte about once.
class Quotes {
public:
    explicit Quotes(std::string_view text) : text_(text), noneFrom_(text.size()) {}
    std::size_t next(std::size_t from) {
        if (from >= noneFrom_) return none;
        const std::size_t at = text_.substr(0, noneFrom_).find_first_of("\"'", from);
        if (at == none) noneFrom_ = from;
        return at;
    }

private:
    std::string_view text_;
    std::size_t noneFrom_;
};

struct AttributeValue {
    std::size_t start = 0;
    std::size_t end = 0;  // the closing quote
};

// The value of a viewBox attribute whose name starts at `at`: the name, white space, "=",
// white space, a quote, then everything up to the next quote of either kind, which must lie
// before `limit`.
std::optional<AttributeValue> attributeAt(std::string_view text, std::size_t at, std::size_t limit, Quotes& quotes) {
    std::size_t i = at + std::string_view("viewbox").size();
    const auto skipSpaces = [&] {
        for (std::size_t next = 0; i < limit && isPatternSpace(static_cast<std::uint32_t>(codePointAt(text, i, next)));)
            i = next;
    };
    skipSpaces();
    if (i >= limit || text[i] != '=') return std::nullopt;
    ++i;
    skipSpaces();
    if (i >= limit || (text[i] != '"' && text[i] != '\'')) return std::nullopt;
    const std::size_t close = quotes.next(i + 1);
    if (close == none || close >= limit) return std::nullopt;
    return AttributeValue{i + 1, close};
}

// The value the pattern above gives: of the first svg start tag with a viewBox attribute, the
// last such attribute that completes (the pattern's greedy run within the tag); then the first
// viewBox attribute, at any word position, from the tag's start up to that value's end.
std::optional<std::string_view> viewBox(std::string_view html) {
    Quotes quotes(html);
    for (std::size_t from = 0;;) {
        const std::size_t tag = findFolded(html, "<svg", from, html.size());
        if (tag == none) return std::nullopt;
        const std::size_t name = tag + 4;
        if (!boundaryAfterWord(html, name)) {
            from = tag + 1;
            continue;
        }
        const std::size_t tagEnd = std::min(html.find('>', name), html.size());
        std::vector<std::size_t> attributes;
        for (std::size_t at = findFolded(html, "viewbox", name, tagEnd); at != none;
             at = findFolded(html, "viewbox", at + 1, tagEnd))
            if (boundaryBeforeWord(html, at)) attributes.push_back(at);
        for (auto at = attributes.rbegin(); at != attributes.rend(); ++at) {
            const std::optional<AttributeValue> last = attributeAt(html, *at, html.size(), quotes);
            if (!last) continue;
            const std::size_t matchEnd = last->end + 1;
            for (std::size_t first = findFolded(html, "viewbox", tag, matchEnd); first != none;
                 first = findFolded(html, "viewbox", first + 1, matchEnd))
                if (const std::optional<AttributeValue> value = attributeAt(html, first, matchEnd, quotes))
                    return html.substr(value->start, value->end - value->start);
        }
        // A later svg start inside this tag sees only part of the same attributes: none of
        // them can match either.
        from = tagEnd;
    }
}

// The numbers of a viewBox value: pieces between spaces and commas that read as numbers.
std::vector<double> numbers(std::string_view value) {
    std::vector<double> read;
    std::size_t start = 0;
    while (start < value.size()) {
        const std::size_t end = std::min(value.find_first_of(" ,", start), value.size());
        if (end > start)
            if (const std::optional<double> number = floatFromText(value.substr(start, end - start)))
                read.push_back(*number);
        start = end + 1;
    }
    return read;
}

bool sideFits(double side) { return side >= 1 && side <= 4000; }

}  // namespace

std::optional<double> FigurePage::aspect(std::string_view html) {
    const std::optional<std::string_view> value = viewBox(html);
    if (!value) return std::nullopt;
    const std::vector<double> box = numbers(*value);
    if (box.size() != 4) return std::nullopt;
    for (double n : box)
        if (!std::isfinite(n)) return std::nullopt;
    if (!sideFits(box[2]) || !sideFits(box[3])) return std::nullopt;
    return box[3] / box[2];
}

}  // namespace nivlet
