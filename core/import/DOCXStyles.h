#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "import/DOCXElements.h"
#include "platform/XML.h"

// What a Word document keeps in its style and numbering parts, and the lookups the paragraph
// and run readers make in them. Every lookup is total: a style id that is absent or unknown
// has the empty chain, so it answers false or nothing.
namespace nivlet::DOCXImporter {

// One style definition.
struct Style {
    std::string name;                    // display name lower-cased (Word's built-in names are English)
    std::optional<std::string> basedOn;  // parent style id
    std::optional<std::int64_t> outline; // paragraph outline level, 0 at the top
    struct Numbering {
        std::string id;
        std::int64_t level = 0;
    };
    std::optional<Numbering> numbering;  // the list the style puts its paragraphs in
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<std::string> font;     // font of ordinary (ASCII) text
    std::optional<double> size;          // points
};

// Style id (exact) to style; paragraph and character styles share it.
using StyleTable = std::unordered_map<std::string, Style>;

// One level of a list: numbered or bulleted, and the number its first item gets.
struct ListLevel {
    bool ordered = true;
    std::int64_t start = 1;
};
// List instance id (numId) to its levels.
using NumberingTable = std::unordered_map<std::string, std::map<std::int64_t, ListLevel>>;

// A chain of `basedOn` links stops after this many styles (a cycle repeats until then).
inline constexpr std::size_t styleChainLimit = 12;

StyleTable styles(const std::optional<XML::Tree>& part);
NumberingTable numbering(const std::optional<XML::Tree>& part);

// The style itself, its parent, the parent's parent… at most `styleChainLimit`.
std::vector<const Style*> styleChain(const std::optional<std::string>& id, const StyleTable& table);

// 1…6 for Title, "heading N" names and outline levels; the nearest style that answers decides.
std::optional<std::int64_t> headingLevel(const std::optional<std::string>& style, const StyleTable& table);
// The heading level an outline level gives (0 → 1, 4 → 5, 5…8 → 6); nothing from 9 (body text).
std::optional<std::int64_t> outlineHeading(std::int64_t outline);
bool isQuote(const std::optional<std::string>& style, const StyleTable& table);
bool isCode(const std::optional<std::string>& style, const StyleTable& table);

std::optional<Style::Numbering> styleNumbering(const std::optional<std::string>& style, const StyleTable& table);
enum class Flag { bold, italic };
std::optional<bool> inheritedFlag(const std::optional<std::string>& style, Flag flag, const StyleTable& table);
std::optional<std::string> inheritedFont(const std::optional<std::string>& style, const StyleTable& table);
std::optional<double> inheritedSize(const std::optional<std::string>& style, const StyleTable& table);

// Whether items of the list at this level are numbered (false for an unknown list or level).
bool isOrdered(const std::string& numId, std::int64_t level, const NumberingTable& table);
// The number the first item of the list at this level gets (1 for an unknown list or level).
std::int64_t startNumber(const std::string& numId, std::int64_t level, const NumberingTable& table);

// The size in points of a run-properties element's `sz` (half-points).
std::optional<double> fontSize(Element runProperties);

// Whether a property element's value switches it off: "0", "false", "off" or "none".
bool isOff(const std::optional<std::string>& value);
// A decimal integer: an optional sign, then digits only.
std::optional<std::int64_t> integer(const std::optional<std::string>& text);

}  // namespace nivlet::DOCXImporter
