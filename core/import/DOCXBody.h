#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "import/DOCXStyles.h"
#include "import/DOCXElements.h"
#include "import/OfficeBlocks.h"

// The walk over the body of a Word document: paragraphs and tables become items of the
// block kinds they are to be (headings, list items with their numbers, quotations, code
// gathered from consecutive code paragraphs, tables, pictures by their alternative text,
// and the notes a paragraph refers to).
namespace nivlet::DOCXImporter {

struct Walk {
    StyleTable styleTable;
    NumberingTable numberingTable;
    std::unordered_map<std::string, std::string> linkTargets;  // relationship id to target
    std::unordered_map<std::string, std::string> noteTexts;    // footnote id, or "e" + endnote id, to text
    OfficeBlocks officeBlocks;
    std::optional<std::string> bodyTitle;  // the text of the first paragraph styled Title
    std::vector<std::string> codeLines;    // code paragraphs waiting to become one code block
    // List id to level to the next number to give.
    std::unordered_map<std::string, std::map<std::int64_t, std::int64_t>> listCounters;
};

// Walks the body, or a wrapper inside it, however deeply its wrappers nest.
void walk(Element element, Walk& state);
void paragraph(Element element, Walk& state);
void table(Element element, Walk& state);
// Turns the waiting code lines into one code item.
void flushCode(Walk& state);

// The list id and level of a numbering-properties element; nothing without an id or with
// the id "0", which takes a paragraph out of the list its style would put it in.
std::optional<std::pair<std::string, std::int64_t>> numberingReference(Element numberingProperties);

// Note id to text of a footnote or endnote part (`kind` "footnote" or "endnote"); only
// ordinary notes, not separators.
std::unordered_map<std::string, std::string> notes(const std::optional<XML::Tree>& part, std::string_view kind);

// The `dc:title` of the core-properties part.
std::optional<std::string> coreTitle(const std::optional<XML::Tree>& part);

}  // namespace nivlet::DOCXImporter
