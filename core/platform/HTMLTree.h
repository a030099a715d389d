#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nivlet {

// One node of a parsed HTML page: an element, a text, or another kind (comment, doctype) that
// readers skip. Nodes belong to their HTMLDocument; pointers stay valid while it lives.
struct HTMLNode {
    enum class Type { element, text, other };

    Type type = Type::other;
    std::string name;  // an element's tag name, lower case
    std::vector<std::pair<std::string, std::string>> attributes;  // in source order
    std::string text;  // a text node's whole text, white space unchanged
    HTMLNode* parent = nullptr;
    std::vector<HTMLNode*> children;

    bool isElement() const { return type == Type::element; }
    bool isElement(std::string_view tag) const { return type == Type::element && name == tag; }
    bool isText() const { return type == Type::text; }

    // The value of an attribute (name in lower case), or nothing when it is missing.
    std::optional<std::string> attribute(std::string_view key) const;
    // The class names in attribute order.
    std::vector<std::string> classNames() const;
    std::vector<HTMLNode*> childElements() const;

    // The texts of all text nodes inside, white space collapsed to single spaces and trimmed; a
    // line break element and the edge of a block element count as white space.
    std::string collapsedText() const;

    // The elements matching a comma-separated list of tag names, in document order, this
    // element included when it matches.
    std::vector<HTMLNode*> select(std::string_view tagList);

    // Detaches this node from its parent.
    void remove();
    // Detaches every node of `nodes` from its parent, each parent's children rewritten once.
    static void removeAll(const std::vector<HTMLNode*>& nodes);
    void removeChildren();
};

// A parsed HTML page, HTML5 tree construction as browsers do it (gumbo), copied into a tree of
// our own that the importers may change.
class HTMLDocument {
public:
    // Pages nested deeper than this many elements lose the deeper tags (their text stays)
    // before tree construction, whose cost grows with the square of the nesting.
    static constexpr std::size_t maxParseDepth = 1000;

    static HTMLDocument parse(std::string_view html);

    HTMLNode* root() const { return root_; }
    // The body element, or nothing.
    HTMLNode* body() const;

    // Appends a text node at the end of `element`.
    void appendText(HTMLNode* element, std::string text);

    // The page with every tag more than `limit` elements deep replaced by a space and its text kept, or
    // nothing when no element is that deep. One pass over the text.
    static std::optional<std::string> flattenedBeyond(std::string_view html, std::size_t limit);

private:
    HTMLNode* make(HTMLNode::Type type);

    std::unique_ptr<std::deque<HTMLNode>> nodes_ = std::make_unique<std::deque<HTMLNode>>();
    HTMLNode* root_ = nullptr;
};

}  // namespace nivlet
