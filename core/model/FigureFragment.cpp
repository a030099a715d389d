#include "model/FigureFragment.h"

#include <gumbo.h>

#include <memory>
#include <optional>

#include "platform/HTMLTree.h"
#include "platform/Text.h"

namespace nivlet {

namespace {

// Browsers drop tabs and line breaks anywhere in a URL and spaces and control characters around
// it, so those are taken out before looking for the scheme.
bool holdsScriptURL(std::string_view value) {
    std::string squeezed;
    squeezed.reserve(value.size());
    for (const char c : value)
        if (static_cast<unsigned char>(c) > 0x20) squeezed += c;
    return Text::lowercased(squeezed).find("javascript:") != std::string::npos;
}

std::string tagName(const GumboElement& element) {
    std::string name;
    if (element.tag != GUMBO_TAG_UNKNOWN) {
        name = gumbo_normalized_tagname(element.tag);
    } else {
        GumboStringPiece original = element.original_tag;
        gumbo_tag_from_original_text(&original);
        name = Text::lowercased(std::string_view(original.data, original.length));
    }
    if (element.tag_namespace == GUMBO_NAMESPACE_SVG) {
        const GumboStringPiece piece{name.data(), name.size()};
        if (const char* cased = gumbo_normalize_svg_tagname(&piece)) name = cased;
    }
    return name;
}

std::string attributeName(const GumboAttribute& attribute) {
    switch (attribute.attr_namespace) {
        case GUMBO_ATTR_NAMESPACE_XLINK: return std::string("xlink:") + attribute.name;
        case GUMBO_ATTR_NAMESPACE_XML: return std::string("xml:") + attribute.name;
        case GUMBO_ATTR_NAMESPACE_XMLNS:
            return std::string_view(attribute.name) == "xmlns" ? "xmlns" : std::string("xmlns:") + attribute.name;
        case GUMBO_ATTR_NAMESPACE_NONE: break;
    }
    return attribute.name;
}

void escape(std::string_view text, bool attribute, std::string& out) {
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"':
                if (attribute) {
                    out += "&quot;";
                    break;
                }
                [[fallthrough]];
            default: out += c;
        }
    }
}

bool isVoid(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_AREA: case GUMBO_TAG_BASE: case GUMBO_TAG_BR: case GUMBO_TAG_COL: case GUMBO_TAG_EMBED:
        case GUMBO_TAG_HR: case GUMBO_TAG_IMG: case GUMBO_TAG_INPUT: case GUMBO_TAG_LINK: case GUMBO_TAG_META:
        case GUMBO_TAG_PARAM: case GUMBO_TAG_SOURCE: case GUMBO_TAG_TRACK: case GUMBO_TAG_WBR: case GUMBO_TAG_BASEFONT:
        case GUMBO_TAG_BGSOUND: case GUMBO_TAG_FRAME: case GUMBO_TAG_KEYGEN:
            return true;
        default: return false;
    }
}

// Elements whose text the parser read raw, up to their end tag, and that is written back raw.
// (noscript is not among them: its text was parsed as markup, so it is written escaped.)
bool holdsRawText(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_STYLE: case GUMBO_TAG_XMP: case GUMBO_TAG_IFRAME: case GUMBO_TAG_NOEMBED:
        case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_PLAINTEXT:
            return true;
        default: return false;
    }
}

std::string_view strippedOfHTMLSpace(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\n\f\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\n\f\r") - first + 1);
}

// Elements that make the page reach another host by themselves: frames and plug-ins (a frame the
// policy blocks still opens a connection to its host), a refresh or any other meta directive, a
// base URL, and links other than style sheets (preconnect, dns-prefetch, prefetch, prerender…).
bool reachesOut(const GumboElement& element, std::string_view name) {
    switch (element.tag) {
        case GUMBO_TAG_IFRAME: case GUMBO_TAG_FRAME: case GUMBO_TAG_FRAMESET: case GUMBO_TAG_OBJECT:
        case GUMBO_TAG_EMBED: case GUMBO_TAG_APPLET: case GUMBO_TAG_META: case GUMBO_TAG_BASE:
            return element.tag_namespace == GUMBO_NAMESPACE_HTML;
        case GUMBO_TAG_LINK: {
            const GumboAttribute* rel = gumbo_get_attribute(&element.attributes, "rel");
            return rel == nullptr || Text::lowercased(strippedOfHTMLSpace(rel->value)) != "stylesheet";
        }
        default: return name == "portal" || name == "fencedframe";
    }
}

// A link's target, which would navigate the figure's own frame away (to another host) when
// followed; links within the page ("#…") stay.
bool isLinkTarget(std::string_view element, std::string_view attribute, std::string_view value) {
    return (element == "a" || element == "area") && (attribute == "href" || attribute == "xlink:href") &&
           !strippedOfHTMLSpace(value).starts_with('#');
}

// Iterative, so a fragment as deep as the parser allows cannot run out the stack.
void writeNode(const GumboNode* top, std::string& out) {
    struct Step {
        const GumboNode* node;
        unsigned index;  // the next child
        bool raw;        // children's text written raw
        std::string close;
    };
    std::vector<Step> stack;
    const auto enter = [&](const GumboNode* node, bool rawParent) {
        switch (node->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
                if (rawParent) out += node->v.text.text;
                else escape(node->v.text.text, false, out);
                return;
            case GUMBO_NODE_CDATA: escape(node->v.text.text, false, out); return;
            case GUMBO_NODE_COMMENT:
            case GUMBO_NODE_DOCUMENT: return;
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE: break;
        }
        const GumboElement& element = node->v.element;
        if (element.tag == GUMBO_TAG_SCRIPT) return;
        const std::string name = tagName(element);
        if (reachesOut(element, name)) return;
        out += '<';
        out += name;
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
            const std::string attributeText = attributeName(*attribute);
            const std::string lowered = Text::lowercased(attributeText);
            if (lowered.rfind("on", 0) == 0 || lowered == "ping" || holdsScriptURL(attribute->value) ||
                isLinkTarget(name, lowered, attribute->value))
                continue;
            out += ' ' + attributeText + "=\"";
            escape(attribute->value, true, out);
            out += '"';
        }
        out += '>';
        const bool html = element.tag_namespace == GUMBO_NAMESPACE_HTML;
        if (html && isVoid(element.tag)) return;
        stack.push_back({node, 0, html && holdsRawText(element.tag), "</" + name + ">"});
    };
    for (unsigned i = 0; i < top->v.element.children.length; ++i) {
        enter(static_cast<const GumboNode*>(top->v.element.children.data[i]), false);
        while (!stack.empty()) {
            Step& step = stack.back();
            const GumboVector& children = step.node->v.element.children;
            if (step.index == children.length) {
                out += step.close;
                stack.pop_back();
                continue;
            }
            const auto* child = static_cast<const GumboNode*>(children.data[step.index++]);
            enter(child, step.raw);
        }
    }
}

struct OutputFree {
    void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

}  // namespace

std::string FigureFragment::withoutScripts(std::string_view html) {
    const std::optional<std::string> flat = HTMLDocument::flattenedBeyond(html, HTMLDocument::maxParseDepth);
    const std::string_view text = flat ? std::string_view(*flat) : html;
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_BODY;
    options.max_errors = 0;
    const std::unique_ptr<GumboOutput, OutputFree> output(
        gumbo_parse_with_options(&options, text.data(), text.size()));
    std::string out;
    out.reserve(text.size());
    writeNode(output->root, out);
    return out;
}

}  // namespace nivlet
