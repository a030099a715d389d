/*
 * Joins a line's text from its runs and looks up an item's bounds.
 */
#include "import/PDFPageRecords.h"

namespace nivlet {

std::string PDFLine::text() const {
    std::string joined;
    for (const PDFRun& run : runs) joined += run.text;
    return joined;
}

// The reference points into this item and must not outlive it.
const PDFRect& PDFItem::frame() const {
    if (const PDFLine* l = line()) return l->frame;
    return std::get<PDFTable>(value).frame;
}

}  // namespace nivlet
