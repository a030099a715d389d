/*
 * Finds nodes, attributes and text in a pugixml tree by local name. The node searches compare
 * through named, which strips the prefix with lastPiece and folds case in sameName, while
 * attribute tries the full key before its unprefixed end. Nothing here changes the tree, and a
 * failed search comes back as a null element or an empty optional.
 */
#include "import/DOCXElements.h"
#include "platform/ASCII.h"

#include "model/DocumentBuilder.h"
#include "platform/Text.h"

namespace nivlet::DOCXImporter {

namespace {

// The last non-empty piece of a name split at ":"; the whole name when there is none.
std::string_view lastPiece(std::string_view name) {
    // Trailing colons are dropped first, so "w:p:" still gives "p".
    std::string_view rest = name;
    while (!rest.empty() && rest.back() == ':') rest.remove_suffix(1);
    // A name that is empty or made only of colons has no piece to give and is returned whole.
    if (rest.empty()) return name;
    const std::size_t colon = rest.rfind(':');
    return colon == std::string_view::npos ? rest : rest.substr(colon + 1);
}

// Whether the two names are equal once lower-cased.
bool sameName(std::string_view written, std::string_view wanted) {
    // Sizes may be compared only for ASCII, because Unicode lower-casing can change the number of
    // bytes.
    if (Text::isASCII(written) && Text::isASCII(wanted)) {
        if (written.size() != wanted.size()) return false;
        for (std::size_t i = 0; i < written.size(); ++i) {
            if (ASCII::lower(written[i]) != ASCII::lower(wanted[i])) return false;
        }
        return true;
    }
    return Text::lowercased(written) == Text::lowercased(wanted);
}

// Bytes of a multi-byte UTF-8 character are 0x80 or above and never match, so collapsing byte by
// byte cannot split one. A no-break space is therefore kept.
bool isCollapsible(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

// lastPiece returns a view into the temporary lower-cased string, so the result is copied before
// that temporary ends with the expression.
std::string localName(Element element) { return std::string(lastPiece(Text::lowercased(element.name()))); }

bool named(Element element, std::string_view name) {
    const std::string_view written = element.name();
    if (Text::isASCII(written)) return sameName(lastPiece(written), name);
    return localName(element) == Text::lowercased(name);
}

// A null element has no children and gives a null element back, so lookups can be chained without
// a check between them.
Element child(Element element, std::string_view name) {
    for (Element c = element.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && named(c, name)) return c;
    }
    return {};
}

Element descendant(Element element, std::string_view name) {
    Element found;
    forEachElement(element, [&](Element e) {
        if (!found && named(e, name)) found = e;
        // Returning false only skips what lies beneath a node. The walk still visits later
        // siblings, which is why the test above checks found before overwriting it.
        return !found;
    });
    return found;
}

// An attribute that is present but empty gives an empty string, not nothing.
std::optional<std::string> attribute(Element element, std::string_view name) {
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view key = a.name();
        if (sameName(key, name)) return std::string(a.value());
        const std::size_t colon = key.rfind(':');
        if (colon != std::string_view::npos && sameName(key.substr(colon + 1), name)) return std::string(a.value());
    }
    return std::nullopt;
}

std::string ownText(Element element) {
    std::string out;
    for (Element c = element.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
    }
    return out;
}

std::optional<std::string> text(Element element) {
    std::string all;
    forEachNode(element, [&](Element node) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) all += node.value();
        return true;
    });
    std::string collapsed;
    bool space = false;
    for (const unsigned char c : all) {
        if (isCollapsible(c)) {
            space = true;
            continue;
        }
        // A space is written only when another character follows, which drops white space at both
        // ends: " a \n b " becomes "a b".
        if (space && !collapsed.empty()) collapsed += ' ';
        space = false;
        collapsed += static_cast<char>(c);
    }
    std::string out;
    for (const Run& run : DocumentBuilder::cleaned({Run(collapsed)})) out += run.text;
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace nivlet::DOCXImporter
