#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

// How the DOCX reader looks at the XML of a Word package. Word writes its elements and
// attributes with namespace prefixes ("w:p", "r:id") whose letters vary between writers, so
// every lookup goes by the local name: lower-cased, the part after the last ":".
namespace nivlet::DOCXImporter {

using Element = pugi::xml_node;

// The local name of an element's tag: lower-cased, the last non-empty piece between ":".
std::string localName(Element element);
// Whether the local name of `element` is `name`, letter case aside; no allocation for ASCII
// names, which is what Word writes.
bool named(Element element, std::string_view name);

// The first element child, or descendant in document order (the element itself first), with
// the local name `name`; a null element when there is none.
Element child(Element element, std::string_view name);
Element descendant(Element element, std::string_view name);

// The value of the first attribute whose key is `name` or ends with ":" and `name`, letter
// case aside: "val" finds "w:val", "id" finds "r:id" and "w:id".
std::optional<std::string> attribute(Element element, std::string_view name);

// The element's text with white space collapsed, cleaned as one run of a block; nothing
// when that leaves no text.
std::optional<std::string> text(Element element);

// The text of the element's own character data, exactly as stored.
std::string ownText(Element element);

// Calls `visit` for the node and every node beneath it (elements, text and the rest), in
// document order, without recursion (so nesting depth costs no stack). `visit` returns false
// to skip what lies beneath the node it was given.
template <class Visit>
void forEachNode(Element root, Visit visit) {
    Element node = root;
    while (node) {
        Element next = visit(node) ? node.first_child() : Element();
        if (!next) {
            while (node != root && !node.next_sibling()) node = node.parent();
            if (node == root) return;
            next = node.next_sibling();
        }
        node = next;
    }
}

// The same over elements only; a whole document's elements when given its document node.
template <class Visit>
void forEachElement(Element root, Visit visit) {
    forEachNode(root, [&](Element node) {
        return node.type() == pugi::node_element ? visit(node) : node.type() == pugi::node_document;
    });
}

}  // namespace nivlet::DOCXImporter
