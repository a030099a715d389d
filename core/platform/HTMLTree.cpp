/*
 * Turns HTML text into a changeable node tree and answers questions about it. Parsing first
 * flattens markup that is nested too deeply, lets gumbo build its tree, then copies that tree into
 * nodes held by the document and frees gumbo's. Links between nodes are plain pointers, and a node
 * listed in a parent's children points back to that parent. Detaching a node cuts only those
 * links; its storage stays with the document. The walks over the tree use explicit stacks, so deep
 * pages do not use up the call stack.
 */
#include "platform/HTMLTree.h"
#include "platform/ASCII.h"

#include <algorithm>
#include <array>

#include <gumbo.h>

namespace nivlet {

namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ASCII::lower(c);
    return out;
}

// The five white space characters of HTML. Vertical tab is not among them, so collapsedText tests
// for it separately.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

template <std::size_t N>
bool oneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements whose edges separate words in an element's text.
constexpr std::array<std::string_view, 40> blockNames{
    "address", "article", "aside", "blockquote", "body", "center", "dd", "details", "dialog", "div",
    "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3",
    "h4", "h5", "h6", "header", "hr", "li", "main", "nav", "ol", "p",
    "pre", "section", "summary", "table", "tr", "td", "th", "ul", "caption", "html"};

// Splits at commas, trims, lowers and skips empty parts: "h1, H2," gives "h1" and "h2". The loop
// also runs with `start` equal to the size, where it meets the empty part after a final comma; the
// next start lies past the end and stops it.
std::vector<std::string> tagNames(std::string_view list) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string_view::npos) comma = list.size();
        std::string_view name = list.substr(start, comma - start);
        while (!name.empty() && isSpace(name.front())) name.remove_prefix(1);
        while (!name.empty() && isSpace(name.back())) name.remove_suffix(1);
        if (!name.empty()) names.push_back(lowered(name));
        start = comma + 1;
    }
    return names;
}

}  // namespace

// The comparison is exact, so `key` has to be lower case like the names parse stores. With
// duplicates the first one wins.
std::optional<std::string> HTMLNode::attribute(std::string_view key) const {
    for (const auto& [name, value] : attributes)
        if (name == key) return value;
    return std::nullopt;
}

std::vector<std::string> HTMLNode::classNames() const {
    std::vector<std::string> names;
    const auto value = attribute("class");
    if (!value) return names;
    std::size_t at = 0;
    while (at < value->size()) {
        while (at < value->size() && isSpace((*value)[at])) ++at;
        std::size_t end = at;
        while (end < value->size() && !isSpace((*value)[end])) ++end;
        if (end > at) names.push_back(value->substr(at, end - at));
        at = end;
    }
    return names;
}

std::vector<HTMLNode*> HTMLNode::childElements() const {
    std::vector<HTMLNode*> elements;
    for (HTMLNode* child : children)
        if (child->isElement()) elements.push_back(child);
    return elements;
}

// Walks the tree in document order and writes white space late: a break or a space only sets a
// flag, and the next visible character pays it out as one space. That gives the trimming as well,
// since nothing is written while `out` is empty and a flag left at the end is dropped. Bytes
// outside ASCII, such as those of a no-break space, are copied as they are.
std::string HTMLNode::collapsedText() const {
    std::string out;
    bool pendingSpace = false;
    auto addBreak = [&] { pendingSpace = true; };
    auto addText = [&](std::string_view text) {
        for (const char c : text) {
            if (isSpace(c) || c == '\v') {
                pendingSpace = true;
                continue;
            }
            if (pendingSpace && !out.empty()) out += ' ';
            pendingSpace = false;
            out += c;
        }
    };
    // Explicit stack: the tree may be deep. An entry with `leaving` set marks a block's end.
    struct Entry {
        const HTMLNode* node;
        bool leaving;
    };
    std::vector<Entry> stack{{this, false}};
    while (!stack.empty()) {
        const Entry entry = stack.back();
        stack.pop_back();
        const HTMLNode* node = entry.node;
        if (node->isText()) {
            addText(node->text);
            continue;
        }
        if (!node->isElement()) continue;
        const bool block = oneOf(node->name, blockNames);
        if (node->name == "br" || block) addBreak();
        if (entry.leaving) continue;
        // The end marker goes below the children on the stack, so it comes up after all of them
        // and separates the block's last word from what follows.
        if (block) stack.push_back({node, true});
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back({*it, false});
    }
    return out;
}

// Depth-first walk with matches collected as they are met; children go on the stack in reverse so
// that the first is visited first. A node that is not an element ends its branch, so a call on the
// document's root, which has type other, finds nothing. An empty list matches nothing.
std::vector<HTMLNode*> HTMLNode::select(std::string_view tagList) {
    const std::vector<std::string> names = tagNames(tagList);
    std::vector<HTMLNode*> found;
    std::vector<HTMLNode*> stack{this};
    while (!stack.empty()) {
        HTMLNode* node = stack.back();
        stack.pop_back();
        if (!node->isElement()) continue;
        if (std::find(names.begin(), names.end(), node->name) != names.end()) found.push_back(node);
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(*it);
    }
    return found;
}

void HTMLNode::remove() {
    if (!parent) return;
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent = nullptr;
}

// Works in two passes: the first clears the parent of each node and notes which parents are
// touched, the second drops from those parents the children that no longer point back. A node
// listed twice is skipped the second time because its parent is already null. Removing 500
// children of one element therefore rewrites its list once, not 500 times.
void HTMLNode::removeAll(const std::vector<HTMLNode*>& nodes) {
    std::vector<HTMLNode*> parents;
    for (HTMLNode* node : nodes) {
        if (!node->parent) continue;
        parents.push_back(node->parent);
        node->parent = nullptr;
    }
    // Sorting brings equal pointers together, which `unique` needs to drop the repeats; the order
    // itself has no meaning.
    std::sort(parents.begin(), parents.end());
    parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
    for (HTMLNode* parent : parents) {
        auto& siblings = parent->children;
        siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                      [parent](const HTMLNode* child) { return child->parent != parent; }),
                       siblings.end());
    }
}

void HTMLNode::removeChildren() {
    // The children stay alive in the document; clearing their parent lets them be recognised as
    // detached.
    for (HTMLNode* child : children) child->parent = nullptr;
    children.clear();
}

// A deque does not move its elements when it grows at the end, which keeps earlier node pointers
// valid. A vector here would break them. The new node has no parent until the caller links it.
HTMLNode* HTMLDocument::make(HTMLNode::Type type) {
    HTMLNode& node = nodes_->emplace_back();
    node.type = type;
    return &node;
}

// Looks only at an html element directly under the root and a body directly under that. The result
// is null for a document without a root or a page without a body, such as one built from
// framesets.
HTMLNode* HTMLDocument::body() const {
    if (!root_) return nullptr;
    for (HTMLNode* child : root_->children) {
        if (child->isElement("html")) {
            for (HTMLNode* part : child->children)
                if (part->isElement("body")) return part;
        }
    }
    return nullptr;
}

// Makes a separate node even when the last child is already text, unlike parse, which joins
// neighbouring pieces.
void HTMLDocument::appendText(HTMLNode* element, std::string text) {
    HTMLNode* node = make(HTMLNode::Type::text);
    node->text = std::move(text);
    node->parent = element;
    element->children.push_back(node);
}

// Scans the text tag by tag, keeping a count of open elements instead of a tree. With limit 2 and
// three nested div elements, the third start tag raises the depth to 3 and becomes a space. Its
// end tag, met at depth 3, becomes a space too and lowers the depth to 2, so the outer two pairs
// are copied unchanged.
std::optional<std::string> HTMLDocument::flattenedBeyond(std::string_view html, std::size_t limit) {
    // Elements that never hold others, and elements a page commonly leaves open (the parser
    // closes them itself), do not count towards the depth.
    static constexpr std::array<std::string_view, 32> uncounted{
        "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track",
        "wbr", "keygen", "p", "li", "dt", "dd", "tr", "td", "th", "option", "optgroup", "rp", "rt", "thead",
        "tbody", "tfoot", "colgroup", "caption", "frame"};
    static constexpr std::array<std::string_view, 7> rawText{"script", "style", "textarea", "title",
                                                             "xmp", "noembed", "noframes"};
    std::string out;
    bool changed = false;
    std::size_t depth = 0;
    std::size_t at = 0;
    auto copy = [&](std::size_t from, std::size_t to) { out.append(html.substr(from, to - from)); };
    while (at < html.size()) {
        const std::size_t open = html.find('<', at);
        if (open == std::string_view::npos) {
            copy(at, html.size());
            break;
        }
        copy(at, open);
        at = open;
        // Comments are copied whole, so tags written inside them do not change the depth. An
        // unclosed one runs to the end.
        if (html.substr(open, 4) == "<!--") {
            const std::size_t end = html.find("-->", open + 4);
            const std::size_t stop = end == std::string_view::npos ? html.size() : end + 3;
            copy(open, stop);
            at = stop;
            continue;
        }
        const bool closing = open + 1 < html.size() && html[open + 1] == '/';
        const std::size_t nameStart = open + (closing ? 2 : 1);
        // Without a letter after it the sign starts no ordinary tag, as in "a < b": it is copied
        // alone and the scan goes on behind it.
        if (nameStart >= html.size() || !ASCII::isLetter(html[nameStart])) {
            out += '<';
            at = open + 1;
            continue;
        }
        std::size_t nameEnd = nameStart;
        while (nameEnd < html.size() && !isSpace(html[nameEnd]) && html[nameEnd] != '/' && html[nameEnd] != '>')
            ++nameEnd;
        const std::string name = lowered(html.substr(nameStart, nameEnd - nameStart));
        // The tag ends at the first ">" outside quoted attribute values.
        std::size_t end = nameEnd;
        char quote = 0;
        while (end < html.size() && (quote || html[end] != '>')) {
            if (quote && html[end] == quote) quote = 0;
            else if (!quote && (html[end] == '"' || html[end] == '\'')) quote = html[end];
            ++end;
        }
        // A tag cut off by the end of the page is copied as it stands and not counted.
        if (end >= html.size()) {
            copy(open, html.size());
            break;
        }
        const std::size_t tagEnd = end + 1;
        const bool selfClosing = html[end - 1] == '/';
        if (closing) {
            const bool counted = !oneOf(name, uncounted);
            // Tested before the depth is lowered, so an end tag is judged at the same depth as its
            // start tag.
            if (counted && depth > limit) {
                changed = true;
                out += ' ';  // keeps the words on either side apart
            } else {
                copy(open, tagEnd);
            }
            // Stray end tags must not take the unsigned depth below 0, where it would wrap to a
            // huge number.
            if (counted && depth > 0) --depth;
            at = tagEnd;
            continue;
        }
        bool dropped = false;
        if (!selfClosing && !oneOf(name, uncounted)) {
            ++depth;
            dropped = depth > limit;
        }
        if (dropped) {
            changed = true;
            out += ' ';
        } else {
            copy(open, tagEnd);
        }
        at = tagEnd;
        if (oneOf(name, rawText)) {
            // Raw text runs to its end tag; markup inside is text, not tags.
            std::size_t close = tagEnd;
            while ((close = html.find("</", close)) != std::string_view::npos) {
                if (lowered(html.substr(close + 2, name.size())) == name) break;
                close += 2;
            }
            if (close == std::string_view::npos) close = html.size();
            // The content of a dropped script or style is left out, since without its tags it
            // would turn into visible page text. Other raw text is kept.
            if (!dropped || (name != "script" && name != "style")) copy(tagEnd, close);
            at = close;
        }
    }
    if (!changed) return std::nullopt;
    return out;
}

HTMLDocument HTMLDocument::parse(std::string_view html) {
    const std::optional<std::string> flattened = flattenedBeyond(html, maxParseDepth);
    // Gumbo's tree points into this input, so `flattened` has to live until the tree has been
    // copied.
    const std::string_view input = flattened ? std::string_view(*flattened) : html;

    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;  // parse errors are not read; do not keep them
    GumboOutput* output = gumbo_parse_with_options(&options, input.data(), input.size());

    HTMLDocument document;
    document.root_ = document.make(HTMLNode::Type::other);
    // Copy iteratively: pairs of a gumbo node and the node of ours that receives its children.
    std::vector<std::pair<const GumboNode*, HTMLNode*>> stack{{output->document, document.root_}};
    while (!stack.empty()) {
        // Each entry carries its own destination, so the order in which parents are taken does not
        // matter. The children of one parent are linked in a single loop and keep their order.
        const auto [from, to] = stack.back();
        stack.pop_back();
        const GumboVector& children =
            from->type == GUMBO_NODE_DOCUMENT ? from->v.document.children : from->v.element.children;
        for (unsigned i = 0; i < children.length; ++i) {
            const auto* child = static_cast<const GumboNode*>(children.data[i]);
            HTMLNode* node = nullptr;
            switch (child->type) {
                case GUMBO_NODE_TEXT:
                case GUMBO_NODE_WHITESPACE:
                case GUMBO_NODE_CDATA:
                    // Neighbouring text pieces form one text node, as a DOM holds them.
                    if (!to->children.empty() && to->children.back()->isText()) {
                        to->children.back()->text += child->v.text.text;
                        // Continues the child loop, skipping the linking below: the text has
                        // joined a node that is already linked.
                        continue;
                    }
                    node = document.make(HTMLNode::Type::text);
                    node->text = child->v.text.text;
                    break;
                case GUMBO_NODE_ELEMENT:
                case GUMBO_NODE_TEMPLATE: {
                    node = document.make(HTMLNode::Type::element);
                    const GumboElement& element = child->v.element;
                    // Gumbo has no normalized name for a tag it does not know, so the name is cut
                    // out of the source tag.
                    if (element.tag == GUMBO_TAG_UNKNOWN) {
                        GumboStringPiece original = element.original_tag;
                        gumbo_tag_from_original_text(&original);
                        node->name = lowered(std::string_view(original.data, original.length));
                    } else {
                        node->name = gumbo_normalized_tagname(element.tag);
                    }
                    for (unsigned a = 0; a < element.attributes.length; ++a) {
                        const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[a]);
                        node->attributes.emplace_back(lowered(attribute->name), attribute->value);
                    }
                    stack.emplace_back(child, node);
                    break;
                }
                default:
                    node = document.make(HTMLNode::Type::other);
                    break;
            }
            node->parent = to;
            to->children.push_back(node);
        }
    }
    gumbo_destroy_output(&options, output);
    return document;
}

}  // namespace nivlet
