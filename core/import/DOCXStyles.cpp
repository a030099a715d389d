/*
 * Turns the styles and numbering parts into lookup tables and answers questions about them:
 * heading level, quote, code, font, size and list numbering. The tables are built once per read,
 * before the body is walked, and the queries only read them. Most style queries go through
 * styleChain, which lists a style and then the styles it is based on, so the nearest style with an
 * answer decides. Style names are lower-cased while loading, and the comparisons here rely on
 * that.
 */
#include "import/DOCXStyles.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include <unicode/uchar.h>

#include "import/FontStyle.h"
#include "platform/Text.h"

namespace nivlet::DOCXImporter {

namespace {

// These are looked for anywhere in a lower-cased style name, so each must be lower-case: "HTML
// Preformatted" matches through "preformatted".
constexpr std::array<std::string_view, 6> codeStyleWords{"code", "source", "preformatted", "verbatim", "macro",
                                                          "plain text"};

// A missing child and a child without a "val" attribute both give nothing.
std::optional<std::string> valueOf(Element element, std::string_view childName) {
    const Element c = child(element, childName);
    if (!c) return std::nullopt;
    return attribute(c, "val");
}

// There are three outcomes: an absent element gives nothing and leaves the choice to the base
// style, an element without a value means on, and a value such as "0" is an explicit off that also
// stops inheritance.
std::optional<bool> flagOf(Element runProperties, std::string_view name) {
    const Element c = child(runProperties, name);
    if (!c) return std::nullopt;
    return !isOff(attribute(c, "val"));
}

// The "hAnsi" font counts only where "ascii" is not given, the same order in which run reads a
// run's own fonts.
std::optional<std::string> fontOf(Element runProperties) {
    const Element fonts = child(runProperties, "rFonts");
    if (!fonts) return std::nullopt;
    if (auto ascii = attribute(fonts, "ascii")) return ascii;
    return attribute(fonts, "hAnsi");
}

bool containsPart(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The level "^heading\s*(\d)$" gives a lower-cased style name: nothing when the name does not
// have that form; `unreadable` when it has it with a digit that is not an ASCII digit.
std::optional<std::int64_t> headingNameLevel(const std::string& name, bool& unreadable) {
    constexpr std::string_view prefix = "heading";
    if (!name.starts_with(prefix)) return std::nullopt;
    const icu::UnicodeString rest = Text::toUTF16(std::string_view(name).substr(prefix.size()));
    int32_t i = 0;
    while (i < rest.length() && u_isUWhiteSpace(rest.char32At(i))) i = rest.moveIndex32(i, 1);
    if (i >= rest.length()) return std::nullopt;
    const UChar32 digit = rest.char32At(i);
    // Exactly one character may remain after the white space, and it must be a decimal digit.
    // "heading 2" passes, while "heading 10" fails because "0" still follows the "1".
    if (rest.moveIndex32(i, 1) != rest.length() || u_charType(digit) != U_DECIMAL_DIGIT_NUMBER) return std::nullopt;
    if (digit < '0' || digit > '9') {
        unreadable = true;
        return std::nullopt;
    }
    // The level is held to 1 through 6: "heading 0" gives 1 and "heading 9" gives 6.
    return std::clamp<std::int64_t>(digit - '0', 1, 6);
}

// Returns the first value that is set along the chain. Here field must return an optional, whose
// type becomes the return type.
template <class Field>
auto firstSet(const std::optional<std::string>& style, const StyleTable& table, Field field)
    -> std::remove_cvref_t<decltype(field(std::declval<const Style&>()))> {
    for (const Style* s : styleChain(style, table)) {
        // This tests whether a value is present, not whether it is true: a bold flag of false in a
        // nearer style is returned and hides a true in its base.
        if (auto value = field(*s)) return value;
    }
    return std::nullopt;
}

// The level passed in supplies the defaults, and only what lvl states replaces them. That lets
// numbering use this both for a fresh level and for an override of a known one.
ListLevel levelOf(Element lvl, ListLevel level) {
    if (const Element format = child(lvl, "numFmt")) {
        const std::string value = attribute(format, "val").value_or("decimal");
        // Every format other than "bullet" and "none" counts as ordered, including an element
        // whose value is missing, which is read as "decimal".
        level.ordered = value != "bullet" && value != "none";
    }
    if (const auto start = integer(valueOf(lvl, "start"))) level.start = *start;
    return level;
}

}  // namespace

bool isOff(const std::optional<std::string>& value) {
    // A toggle element without a value, such as a bare "b", means on.
    if (!value) return false;
    const std::string lowered = Text::lowercased(*value);
    return lowered == "0" || lowered == "false" || lowered == "off" || lowered == "none";
}

// Accepts one optional sign and decimal digits, and the whole text must be used: "+7" gives 7,
// "12a" gives nothing. A number too large for 64 bits also gives nothing.
std::optional<std::int64_t> integer(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    std::string_view digits = *text;
    const bool negative = digits.front() == '-';
    // std::from_chars does not accept a leading "+", so the sign is taken off here and applied at
    // the end.
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    // std::from_chars would accept a second minus, and "--5" would come out as 5.
    if (digits.empty() || digits.front() == '+' || digits.front() == '-') return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return negative ? -value : value;
}

// The "sz" value counts half points: "23" gives 11.5 points.
std::optional<double> fontSize(Element runProperties) {
    const auto value = valueOf(runProperties, "sz");
    if (!value || value->empty()) return std::nullopt;
    double halfPoints = 0;
    const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), halfPoints);
    // std::from_chars reads "inf" and "nan" as numbers, so the result must also be finite;
    // otherwise such a value could become a key in the size tally, where NaN breaks the ordering.
    if (error != std::errc() || end != value->data() + value->size() || !std::isfinite(halfPoints)) return std::nullopt;
    return halfPoints * 0.5;
}

StyleTable styles(const std::optional<XML::Tree>& part) {
    StyleTable table;
    if (!part) return table;
    forEachElement((*part)->root(), [&](Element e) {
        if (!named(e, "style")) return true;
        const auto id = attribute(e, "styleId");
        if (!id) return true;
        Style style;
        // A style without a name goes by its id, so the name tests still have something to
        // compare.
        style.name = Text::lowercased(valueOf(e, "name").value_or(*id));
        style.basedOn = valueOf(e, "basedOn");
        if (const Element pPr = child(e, "pPr")) {
            style.outline = integer(valueOf(pPr, "outlineLvl"));
            if (const Element numPr = child(pPr, "numPr")) {
                if (auto numId = valueOf(numPr, "numId")) {
                    // A numbering reference without a level means level 0, the outermost.
                    style.numbering = Style::Numbering{std::move(*numId), integer(valueOf(numPr, "ilvl")).value_or(0)};
                }
            }
        }
        // Without run properties these fields stay unset, which lets the queries go on to the base
        // style.
        if (const Element rPr = child(e, "rPr")) {
            style.bold = flagOf(rPr, "b");
            style.italic = flagOf(rPr, "i");
            style.font = fontOf(rPr);
            style.size = fontSize(rPr);
        }
        // The key keeps the id's letter case, as basedOn does, so chain lookups are
        // case-sensitive. A repeated id replaces the earlier style.
        table.insert_or_assign(*id, std::move(style));
        return true;
    });
    return table;
}

// Works in one pass: each "abstractNum" stores its levels, and each "num" builds its own list from
// them. An "abstractNum" must therefore come before the "num" that names it, or that list starts
// with no levels.
NumberingTable numbering(const std::optional<XML::Tree>& part) {
    NumberingTable table;
    if (!part) return table;
    std::unordered_map<std::string, std::map<std::int64_t, ListLevel>> abstracts;
    forEachElement((*part)->root(), [&](Element e) {
        if (named(e, "abstractNum")) {
            if (const auto id = attribute(e, "abstractNumId")) {
                std::map<std::int64_t, ListLevel> levels;
                for (Element lvl : e.children()) {
                    if (lvl.type() != pugi::node_element || !named(lvl, "lvl")) continue;
                    levels.insert_or_assign(integer(attribute(lvl, "ilvl")).value_or(0), levelOf(lvl, ListLevel{}));
                }
                abstracts.insert_or_assign(*id, std::move(levels));
            }
        } else if (named(e, "num")) {
            const auto numId = attribute(e, "numId");
            const auto abstractID = valueOf(e, "abstractNumId");
            if (numId && abstractID) {
                const auto found = abstracts.find(*abstractID);
                // The levels are copied, so overrides for this list leave other lists built on the
                // same abstract definition unchanged.
                auto levels = found == abstracts.end() ? std::map<std::int64_t, ListLevel>() : found->second;
                // A list that restarts or continues at another number says so per level.
                for (Element over : e.children()) {
                    if (over.type() != pugi::node_element || !named(over, "lvlOverride")) continue;
                    const std::int64_t level = integer(attribute(over, "ilvl")).value_or(0);
                    if (const Element lvl = child(over, "lvl")) {
                        const auto known = levels.find(level);
                        // Settings that the override does not mention keep the value from the
                        // abstract definition; a level not known before starts from the defaults.
                        levels.insert_or_assign(level, levelOf(lvl, known == levels.end() ? ListLevel{} : known->second));
                    }
                    const auto start = integer(valueOf(over, "startOverride"));
                    // The level is looked up again because the block above may just have added it.
                    // "startOverride" is applied last and wins: with a start of 3 in the
                    // override's "lvl" and a "startOverride" of 5, the list starts at 5. For an
                    // unknown level it is ignored.
                    const auto known = levels.find(level);
                    if (start && known != levels.end()) known->second.start = *start;
                }
                table.insert_or_assign(*numId, std::move(levels));
            }
        }
        return true;
    });
    return table;
}

// The style itself comes first, then its bases. The pointers refer into the table and hold only
// while it is unchanged. No id, or an id that the table lacks, gives an empty chain, so the
// queries return their "not found" answer.
std::vector<const Style*> styleChain(const std::optional<std::string>& id, const StyleTable& table) {
    std::vector<const Style*> chain;
    const std::string* next = id ? &*id : nullptr;
    // The limit also ends circular references: two styles based on each other would otherwise
    // repeat without end.
    while (next && chain.size() < styleChainLimit) {
        const auto found = table.find(*next);
        if (found == table.end()) break;
        chain.push_back(&found->second);
        next = found->second.basedOn ? &*found->second.basedOn : nullptr;
    }
    return chain;
}

// Outline levels count from 0: 0 gives heading 1, 5 gives 6, and 6 through 8 are held at 6. Level
// 9 is body text and gives nothing.
std::optional<std::int64_t> outlineHeading(std::int64_t outline) {
    if (outline < 0 || outline >= 9) return std::nullopt;
    return std::min<std::int64_t>(outline + 1, 6);
}

// Within one style the name is tried before the outline level, but a nearer style's outline level
// comes before a base style's name. A custom style with outline 1 based on "heading 1" is
// therefore level 2.
std::optional<std::int64_t> headingLevel(const std::optional<std::string>& style, const StyleTable& table) {
    for (const Style* s : styleChain(style, table)) {
        if (s->name == "title") return 1;
        bool unreadable = false;
        if (const auto level = headingNameLevel(s->name, unreadable)) return level;
        // A heading name with a digit that cannot be read ends the search, so neither the outline
        // level nor a base style can supply a level.
        if (unreadable) return std::nullopt;
        if (s->outline) {
            if (const auto level = outlineHeading(*s->outline)) return level;
        }
    }
    return std::nullopt;
}

bool isQuote(const std::optional<std::string>& style, const StyleTable& table) {
    for (const Style* s : styleChain(style, table)) {
        // The substring test also takes in names such as "intense quote", while "block text" must
        // match in full.
        if (containsPart(s->name, "quote") || s->name == "block text") return true;
    }
    return false;
}

bool isCode(const std::optional<std::string>& style, const StyleTable& table) {
    for (const Style* s : styleChain(style, table)) {
        for (const std::string_view word : codeStyleWords) {
            if (containsPart(s->name, word)) return true;
        }
        // A monospace font marks a style as code whatever its name, and a base style is enough for
        // either test.
        if (s->font && isMonospaceFontName(*s->font)) return true;
    }
    return false;
}

// The list id and its level come from the same style, never one from each of two styles.
std::optional<Style::Numbering> styleNumbering(const std::optional<std::string>& style, const StyleTable& table) {
    return firstSet(style, table, [](const Style& s) { return s.numbering; });
}

// Nothing means that no style in the chain says either way; run then asks the paragraph style and
// finally takes the flag as off.
std::optional<bool> inheritedFlag(const std::optional<std::string>& style, Flag flag, const StyleTable& table) {
    return firstSet(style, table, [flag](const Style& s) { return flag == Flag::bold ? s.bold : s.italic; });
}

std::optional<std::string> inheritedFont(const std::optional<std::string>& style, const StyleTable& table) {
    return firstSet(style, table, [](const Style& s) { return s.font; });
}

std::optional<double> inheritedSize(const std::optional<std::string>& style, const StyleTable& table) {
    return firstSet(style, table, [](const Style& s) { return s.size; });
}

// An unknown list or level counts as unordered.
bool isOrdered(const std::string& numId, std::int64_t level, const NumberingTable& table) {
    const auto list = table.find(numId);
    if (list == table.end()) return false;
    const auto found = list->second.find(level);
    return found != list->second.end() && found->second.ordered;
}

// An unknown list or level starts at 1.
std::int64_t startNumber(const std::string& numId, std::int64_t level, const NumberingTable& table) {
    const auto list = table.find(numId);
    if (list == table.end()) return 1;
    const auto found = list->second.find(level);
    return found == list->second.end() ? 1 : found->second.start;
}

}  // namespace nivlet::DOCXImporter
