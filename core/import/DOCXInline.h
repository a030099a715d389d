#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/umachine.h>

#include "import/DOCXElements.h"
#include "model/Run.h"

// The inline content of one Word paragraph: its runs with their marks and links, the
// alternative texts of its pictures, the notes it refers to and how many characters it sets
// in each font size. Formatting comes, nearest first, from the run itself, its character
// style and the paragraph's style.
namespace nivlet::DOCXImporter {

struct Walk;

struct Inline {
    std::vector<Run> runs;
    std::vector<std::string> imageTexts;
    std::vector<std::string> noteKeys;           // a footnote id, or "e" and an endnote id
    std::map<double, std::size_t> sizeTally;     // points to user-perceived characters
    // The complex fields open at this point, innermost last: true once past its separator.
    // Text shows only where no open field is still in its instruction: a field nested in
    // another's instruction gives a value to that instruction, not text to the reader.
    std::vector<bool> openFields;
    std::size_t instructions = 0;  // open fields not yet past their separator
};

// White space that does not break a line: tabs and the space separators.
bool isSpaceNotBreak(UChar32 c);

// Collects the content of a paragraph, or of a container inside one, into `into`; `link` is
// the target of the hyperlink around it. Containers (links, content controls, smart tags…) are
// read however deeply they nest.
void inlineContent(Element element, Inline& into, const std::optional<std::string>& paragraphStyle,
                   const std::optional<std::string>& link, const Walk& walk);

// Collects one run (`w:r`).
void run(Element element, Inline& into, const std::optional<std::string>& paragraphStyle,
         const std::optional<std::string>& link, const Walk& walk);

// Whether a link target is a web or mail address (http, https, mailto); other schemes and
// relative paths would hand a document's choice of program or file to whoever opens the link.
bool isWebLink(std::string_view target);

}  // namespace nivlet::DOCXImporter
