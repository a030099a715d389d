#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "platform/Bytes.h"
#include "platform/PdfObject.h"

namespace nivlet {

class PdfTextPage;

// One open PDF file, read through poppler: the text layer, page boxes, page count, resources,
// content streams and title; the outline is walked by qpdf in a document opened for the walk.
// Neither library's objects may cross threads, so every thread that reads pages opens its own
// PdfDocument.
class PdfDocument {
public:
    // Nothing when the file or bytes are not a readable PDF. A PDF that needs a password it was
    // not given opens, locked; one encrypted with an empty user password opens unlocked.
    static std::unique_ptr<PdfDocument> open(const std::string& path);
    static std::unique_ptr<PdfDocument> open(Bytes bytes);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    bool isLocked() const;
    int pageCount() const;  // 0 when locked
    // Whether poppler gives any page: false for a page tree it refuses (a loop, kids that are
    // no pages) and for a document without pages, though its text may be in the file.
    bool hasReadablePage() const;

    // The crop box in the page's own PDF space (clipped to the media box), and the page's
    // rotation as written (any multiple of 90, possibly negative). Zero box for a bad index.
    PdfBox cropBox(int index) const;
    int rotation(int index) const;

    // The page's text layer; nothing for a bad index or a locked document.
    std::unique_ptr<PdfTextPage> textPage(int index) const;

    // Content streams decode into at most this many bytes in all per budget; the rest of a
    // stream past it is cut off.
    struct ContentBudget {
        std::size_t bytes = std::size_t{64} << 20;
    };

    // The page's resources (inherited ones included); null when the page cannot be read by the
    // content parser.
    PdfObject pageResources(int index);
    // Walks the page's content streams, joined, through the handler. False when the page has no
    // content the parser can read (the handler then saw nothing).
    bool scanPage(int index, PdfContentHandler& handler, ContentBudget& budget);
    // Walks one content stream (a form's) through the handler.
    bool scanStream(const PdfObject& stream, PdfContentHandler& handler, ContentBudget& budget);

    // The filter names of each of the page's content streams, stream by stream; a stream
    // whose filter is not a name or an array of names has none.
    std::vector<std::vector<std::string>> contentFilters(int index);
    // The number of entries of the page's "Annots" array; 0 without one.
    int annotationCount(int index);

    // One outline item: its title as written (empty when it has none), its depth (0 for the
    // root's children) and the 0-based index of the page its destination or go-to action
    // names.
    struct OutlineItem {
        std::string title;
        int depth = 0;
        std::optional<int> page;
    };
    // The outline's items in pre-order, parents before their children; the children of an item
    // at `maxDepth` are left out, and the walk stops after `maxItems` items.
    std::vector<OutlineItem> outline(int maxDepth, std::size_t maxItems);
    // The Title entry of the document information, when it is a text string.
    std::optional<std::string> title();

    // A page drawn into an 8-bit grey bitmap, white paper, `stride` bytes per row.
    struct GreyImage {
        int width = 0;
        int height = 0;
        std::size_t stride = 0;
        int dpi = 0;  // pixels per inch of the drawing; 0 when not known
        std::vector<unsigned char> pixels;
    };
    // The page's crop box, turned as displayed, drawn at `scale` pixels per point into a bitmap
    // of `width` by `height` pixels; nothing when it cannot be drawn.
    std::optional<GreyImage> renderGrey(int index, double scale, int width, int height) const;

private:
    PdfDocument();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace nivlet
