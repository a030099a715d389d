#include "import/DOCXInline.h"

#include <array>
#include <vector>

#include <unicode/uchar.h>

#include "import/DOCXBody.h"
#include "import/DOCXStyles.h"
#include "import/FontStyle.h"
#include "platform/Text.h"

namespace nivlet::DOCXImporter {

bool isSpaceNotBreak(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

namespace {

bool allDigitText(const std::string& text) {
    const icu::UnicodeString units = Text::toUTF16(text);
    for (int32_t i = 0; i < units.length(); i = units.moveIndex32(i, 1)) {
        if (!(U_GET_GC_MASK(units.char32At(i)) & U_GC_N_MASK)) return false;
    }
    return !units.isEmpty();
}

bool endsNumeric(const std::vector<Run>& runs) {
    if (runs.empty() || runs.back().text.empty()) return false;
    const icu::UnicodeString units = Text::toUTF16(runs.back().text);
    return U_GET_GC_MASK(units.char32At(units.length() - 1)) & U_GC_N_MASK;
}

// The superscript forms Unicode has for digits and the signs written with them.
std::optional<std::string> superscriptForm(UChar32 c) {
    static constexpr std::array<const char*, 10> digits{"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    if (c >= '0' && c <= '9') return digits[static_cast<std::size_t>(c - '0')];
    switch (c) {
        case '+': return "⁺";
        case '-':
        case 0x2212: return "⁻";
        case '=': return "⁼";
        case '(': return "⁽";
        case ')': return "⁾";
        case 'n': return "ⁿ";
        case 'i': return "ⁱ";
        default: return std::nullopt;
    }
}

// The text in superscript characters when each of its characters has one ("2" → "²"), else as it is.
std::string superscripted(const std::string& text) {
    std::string out;
    const icu::UnicodeString units = Text::toUTF16(text);
    for (int32_t i = 0; i < units.length(); i = units.moveIndex32(i, 1)) {
        const auto form = superscriptForm(units.char32At(i));
        if (!form) return text;
        out += *form;
    }
    return out;
}

// A superscript in a note-reference character style is the mark of a note, whose text the
// reader gets as a note block: the mark itself adds nothing.
bool isNoteMark(const std::optional<std::string>& runStyle, const StyleTable& table) {
    for (const Style* s : styleChain(runStyle, table)) {
        if (s->name.find("footnote") != std::string::npos || s->name.find("endnote") != std::string::npos) return true;
    }
    return false;
}

// The alternative text of a picture: the first description (or, without one, title) of its
// non-visual properties that is not blank.
std::optional<std::string> pictureText(Element picture) {
    std::optional<std::string> found;
    forEachElement(picture, [&](Element e) {
        if (found) return false;
        if (named(e, "docPr") || named(e, "cNvPr")) {
            auto value = attribute(e, "descr");
            if (!value) value = attribute(e, "title");
            if (value && !Text::trimmed(*value, isSpaceNotBreak).empty()) found = std::move(value);
        }
        return !found;
    });
    return found;
}

// A field's begin opens it in its instruction, its separator turns it to its result, its end
// closes it; each mark belongs to the innermost field open.
void fieldCharacter(const std::optional<std::string>& type, Inline& into) {
    if (type == "begin") {
        into.openFields.push_back(false);
        ++into.instructions;
    } else if (type == "separate") {
        if (!into.openFields.empty() && !into.openFields.back()) {
            into.openFields.back() = true;
            --into.instructions;
        }
    } else if (type == "end") {
        if (!into.openFields.empty()) {
            if (!into.openFields.back()) --into.instructions;
            into.openFields.pop_back();
        }
    }
}

}  // namespace

bool isWebLink(std::string_view target) {
    const std::size_t colon = target.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string scheme = Text::lowercased(target.substr(0, colon));
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

void inlineContent(Element element, Inline& into, const std::optional<std::string>& paragraphStyle,
                   const std::optional<std::string>& link, const Walk& walk) {
    // Containers nest to any depth in a hostile file, so the walk keeps its own stack: for each
    // open container, where to go on and the link its content is under (held by the walk's
    // link targets or by the caller, never copied per level).
    struct OpenContainer {
        Element next;
        const std::string* link;
    };
    std::vector<OpenContainer> open{{element.first_child(), link ? &*link : nullptr}};
    while (!open.empty()) {
        const Element c = open.back().next;
        if (!c) {
            open.pop_back();
            continue;
        }
        open.back().next = c.next_sibling();
        if (c.type() != pugi::node_element) continue;
        const std::string* current = open.back().link;
        if (named(c, "r")) {
            run(c, into, paragraphStyle, current ? std::optional<std::string>(*current) : std::nullopt, walk);
        } else if (named(c, "hyperlink")) {
            const std::string* inner = current;
            if (const auto id = attribute(c, "id")) {
                const auto target = walk.linkTargets.find(*id);
                if (target != walk.linkTargets.end() && isWebLink(target->second)) inner = &target->second;
            }
            open.push_back({c.first_child(), inner});
        } else if (named(c, "ins") || named(c, "moveTo") || named(c, "smartTag") || named(c, "customXml") ||
                   named(c, "fldSimple") || named(c, "bdo") || named(c, "dir")) {
            // Text inserted or moved here with tracking on is what the document now says.
            open.push_back({c.first_child(), current});
        } else if (named(c, "sdt")) {
            if (const Element content = child(c, "sdtContent")) open.push_back({content.first_child(), current});
        }
    }
}

void run(Element element, Inline& into, const std::optional<std::string>& paragraphStyle,
         const std::optional<std::string>& link, const Walk& walk) {
    const Element properties = child(element, "rPr");
    std::optional<std::string> runStyle;
    if (const Element style = child(properties, "rStyle")) runStyle = attribute(style, "val");

    const auto flag = [&](std::string_view name, Flag which) {
        if (const Element own = child(properties, name)) return !isOff(attribute(own, "val"));
        if (const auto inherited = inheritedFlag(runStyle, which, walk.styleTable)) return *inherited;
        return inheritedFlag(paragraphStyle, which, walk.styleTable).value_or(false);
    };
    Marks marks;
    if (flag("b", Flag::bold)) marks.insert(Marks::strong);
    if (flag("i", Flag::italic)) marks.insert(Marks::emphasis);
    std::optional<std::string> font;
    if (const Element fonts = child(properties, "rFonts")) {
        font = attribute(fonts, "ascii");
        if (!font) font = attribute(fonts, "hAnsi");
    }
    if (!font) font = inheritedFont(runStyle, walk.styleTable);
    if (font && isMonospaceFontName(*font)) marks.insert(Marks::code);
    if (link) marks.insert(Marks::link);
    bool superscript = false;
    if (const Element align = child(properties, "vertAlign")) superscript = attribute(align, "val") == "superscript";

    std::string text;
    // The run's own content, and through ruby the runs of its base text: the reading set
    // above the base (`rt`) adds nothing, the base is what the sentence says.
    forEachElement(element, [&](Element c) {
        if (c == element || named(c, "ruby") || named(c, "rubyBase") || named(c, "r")) return true;
        if (named(c, "t")) {
            if (into.instructions == 0) text += ownText(c);
        } else if (named(c, "tab")) {
            text += '\t';
        } else if (named(c, "br") || named(c, "cr")) {
            text += '\n';
        } else if (named(c, "noBreakHyphen")) {
            text += '-';
        } else if (named(c, "fldChar")) {
            fieldCharacter(attribute(c, "fldCharType"), into);
        } else if (named(c, "footnoteReference")) {
            if (auto id = attribute(c, "id")) into.noteKeys.push_back(std::move(*id));
        } else if (named(c, "endnoteReference")) {
            if (auto id = attribute(c, "id")) into.noteKeys.push_back("e" + *id);
        } else if (named(c, "drawing") || named(c, "pict") || named(c, "object")) {
            if (auto alt = pictureText(c)) into.imageTexts.push_back(std::move(*alt));
        }
        return false;
    });

    if (superscript && !text.empty()) {
        if (allDigitText(text) && endsNumeric(into.runs)) {
            text = "^" + text;  // an exponent: 10 and a superscript 2 read "10^2"
        } else if (isNoteMark(runStyle, walk.styleTable)) {
            return;
        } else {
            text = superscripted(text);
        }
    }
    if (text.empty()) return;

    std::optional<double> size = fontSize(properties);
    if (!size) size = inheritedSize(runStyle, walk.styleTable);
    if (!size) size = inheritedSize(paragraphStyle, walk.styleTable);
    if (size) into.sizeTally[*size] += Text::graphemeCount(text);
    into.runs.emplace_back(std::move(text), marks, link);
}

}  // namespace nivlet::DOCXImporter
