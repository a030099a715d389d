#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "import/FontStyle.h"
#include "import/PDFContentScanner.h"
#include "import/PDFPageRecords.h"
#include "model/Marks.h"
#include "platform/PdfDocument.h"
#include "platform/PdfTextPage.h"

namespace nivlet::PDFPageReader {

// The page's crop box in its own PDF space, its rotation (0 to 359) and its displayed size.
struct PageGeometry {
    PDFRect box;
    int rotation = 0;
    PDFSize size;
};

PageGeometry geometry(const PdfDocument& document, int index);
// PDF space to page space, and back.
PDFPoint pagePoint(PDFPoint p, const PageGeometry& geometry);
PDFRect pageRect(const PDFRect& r, const PageGeometry& geometry);
PDFPoint pdfPoint(PDFPoint p, const PageGeometry& geometry);

// One scanner show placed on the page.
struct PlacedShow {
    PDFPoint start;
    PDFPoint end;
    double size = 0;
    // The scanner's font, which outlives the page's placed shows (a copy in each show copied the
    // font's whole width table: hundreds of entries for each show of a CID font).
    const PDFContentScanner::Font* font = nullptr;
    std::optional<std::string> text;
    int count = 0;
    bool invisible = false;
};

// The page's placed shows, indexed by the height of their start so that each line looks only at
// the shows in its own band.
class PlacedShows {
public:
    PlacedShows() = default;
    explicit PlacedShows(std::vector<PlacedShow> shows);
    const std::vector<PlacedShow>& all() const { return shows_; }
    // Shows whose start lies in the band, in page order (the scanner's order).
    std::vector<const PlacedShow*> inBand(double minX, double maxX, double minY, double maxY) const;

private:
    std::vector<PlacedShow> shows_;
    std::vector<std::pair<double, std::size_t>> byHeight_;  // (start y, index), ascending
};

// One text-layer line on its way to a PDFLine. `sizes` and `marks` have one entry per UTF-16
// unit of `text`.
struct Piece {
    std::u16string text;
    PDFRect frame;
    std::vector<double> sizes;
    std::vector<Marks> marks;
    int mono = 0;
    int bold = 0;
    int italic = 0;
    int styled = 0;     // codes of the visible shows matched to the line
    int invisible = 0;  // codes of matched shows drawn invisibly, which vote on no style
    std::map<std::string, int> families;
    std::vector<double> starts;
    std::vector<std::pair<double, double>> gaps;  // lower..<upper
    // Where most of the line's matched codes stand (page-space y of their baseline); absent
    // without matched shows.
    std::optional<double> baseline;
};

// A line of the text layer with its fonts: a font (name and point size) per UTF-16 range.
struct AttributedLine {
    struct Font {
        std::string name;
        double pointSize = 0;
    };
    struct Span {
        std::int32_t start = 0;
        std::int32_t length = 0;
        std::optional<Font> font;  // absent: the range carries no font
    };
    std::u16string text;
    std::vector<Span> spans;
};

// One horizontally contiguous stretch of a row.
struct Segment {
    PDFLine line;
};
using Rows = std::vector<std::vector<Segment>>;

// A closed x interval of page space.
struct ColumnRange {
    double lower = 0;
    double upper = 0;
    bool operator==(const ColumnRange&) const = default;
};

struct Columns {
    std::optional<double> gutter;
    std::vector<ColumnRange> ranges;
};

// Asks the text layer what lies inside page-space rectangles, a bounded number of times per page.
class TextProbe {
public:
    static constexpr std::size_t maxProbes = 20000;
    explicit TextProbe(const PdfTextPage* page) : page_(page) {}
    // Nothing when the page has no text layer or its probes are spent.
    std::optional<std::string> textIn(const PDFRect& rect);

private:
    const PdfTextPage* page_;
    std::size_t left_ = maxProbes;
};

// Size key: tenths of a point, halves away from zero; 0 for a size that is not a finite number.
std::int64_t sizeKey(double size);

void noteFont(const std::optional<AttributedLine::Font>& font, std::int32_t start, std::int32_t length,
              std::vector<double>& sizes, std::vector<std::optional<FontStyle>>& styles);
std::optional<Piece> piece(const AttributedLine& line, const PlacedShows& shows, const PDFRect& frame);
void applyShows(const PlacedShows& shows, Piece& piece);
void confirmGaps(Piece& piece, TextProbe& probe);
std::vector<PDFRun> runs(const std::u16string& text, const std::vector<double>& sizes, const std::vector<Marks>& marks);
// Where a piece's text stands: its frame, or, for a piece far taller than its text (a code span in
// a font of tall metrics, a letter set far off the line), the band around its baseline where text
// of its size stands.
PDFRect textFrame(const Piece& piece);
double dominantSize(const std::vector<double>& sizes);
PDFLine line(const std::vector<Piece>& pieces);

// Pieces grouped into rows by their height on the page, top to bottom.
using PieceRows = std::vector<std::vector<Piece>>;
PieceRows pieceRows(std::vector<Piece> pieces);
// Two columns when a channel of white space runs down the page's middle with column text on both
// sides; else one.
Columns columns(const PieceRows& rows, double width);
// A row's pieces joined into segments, left to right; two pieces on either side of the gutter
// never join.
std::vector<Segment> segments(std::vector<Piece> row, std::optional<double> gutter = std::nullopt);
Rows rows(PieceRows pieces, std::optional<double> gutter);
std::vector<PDFItem> readingOrder(std::vector<PDFItem> items, std::optional<double> gutter);
bool isCaption(const std::string& text);

bool isTableRow(const std::vector<Segment>& row, const ColumnRange& range);
std::optional<std::vector<double>> columnAnchors(const std::vector<std::vector<const Segment*>>& rows);
std::vector<PDFTable> tables(const ColumnRange& range, Rows& rows, TextProbe& probe);
// A cell's text as the text layer gives it: its lines joined by one space, without surrounding
// spaces and tabs.
std::string cellText(const std::string& probed);
// Tables drawn as grids of rules (page space), read cell by cell; the pieces inside them are
// taken out.
std::vector<PDFTable> ruledTables(const std::vector<PDFRect>& rules, std::vector<Piece>& pieces, TextProbe& probe);

// Reads one page into its records. Never fails: a page that cannot be read gives what could be.
PDFPageContent read(PdfDocument& document, int index);

}  // namespace nivlet::PDFPageReader
