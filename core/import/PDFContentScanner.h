#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "import/FontStyle.h"
#include "import/PDFPageRecords.h"
#include "platform/PdfDocument.h"
#include "platform/PdfObject.h"

namespace nivlet {

// Walks one page's content stream and follows only the text state, the matrices and the drawing
// of external objects: it records every text show (where it starts and ends, its size, its font,
// its plain text where that can be read), the fonts the shows use and the rectangle of every
// image drawn. Geometry is in the page's own PDF space (origin bottom-left). One scanner per page.
class PDFContentScanner : public PdfContentHandler {
public:
    // An affine matrix [a b c d tx ty]; A × B applies A first, then B.
    struct Matrix {
        double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
        Matrix operator*(const Matrix& m) const;
        PDFPoint apply(PDFPoint p) const;
        static Matrix translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
    };

    struct TextState {
        std::optional<int> font;
        double size = 0;
        double charSpace = 0;
        double wordSpace = 0;
        double scale = 1;
        double leading = 0;
        double rise = 0;
        int render = 0;  // text rendering mode; 3 and 7 draw nothing
    };

    struct Font {
        std::string name;
        std::string family;
        bool mono = false;
        bool bold = false;
        bool italic = false;
        std::unordered_map<std::uint32_t, double> widths;
        double defaultWidth = 500;
        bool twoByte = false;
        double scale = 0.001;
    };

    struct Show {
        PDFPoint start;
        PDFPoint end;
        double size = 0;
        int font = 0;
        std::optional<std::string> text;
        int count = 0;
        bool invisible = false;  // drawn in a rendering mode that paints nothing
    };

    // One operand of a show.
    struct Part {
        enum class Kind { string, adjust };
        Kind kind = Kind::string;
        std::string bytes;
        double adjust = 0;
    };

    static constexpr std::size_t maxShows = 200000;
    static constexpr int maxFormDepth = 5;  // forms are entered while depth is at most this
    // Bounds on what one page may cost, whatever its bytes.
    static constexpr std::size_t maxOperators = 1'000'000;
    static constexpr std::size_t maxImages = 10'000;
    static constexpr std::size_t maxFonts = 1'000;
    static constexpr std::size_t maxSavedStates = 4'096;
    static constexpr std::size_t maxRules = 10'000;
    static constexpr std::size_t maxPathParts = 10'000;  // segments and rectangles of one path

    PDFContentScanner() = default;

    // Scans the page; afterwards `fonts`, `shows` and `images` hold what it drew. False when the
    // page has no content stream that could be read.
    bool scan(PdfDocument& document, int pageIndex);

    std::vector<Font> fonts;
    std::vector<Show> shows;
    std::vector<PDFRect> images;
    // Straight horizontal and vertical strokes and thin filled bars: the rules of tables.
    std::vector<PDFRect> rules;

    Matrix ctm;
    TextState text;
    Matrix tm;
    Matrix tlm;

    bool onOperator(std::string_view op, const std::vector<PdfOperand>& operands) override;

    // Builds the font of a font dictionary.
    static Font font(const PdfObject& dictionary);

private:
    using Operation = void (PDFContentScanner::*)(const std::vector<PdfOperand>&);
    static const std::unordered_map<std::string_view, Operation>& operatorTable();

    void save(const std::vector<PdfOperand>&);
    void restore(const std::vector<PdfOperand>&);
    void concat(const std::vector<PdfOperand>&);
    void beginText(const std::vector<PdfOperand>&);
    void setFont(const std::vector<PdfOperand>&);
    void setCharSpace(const std::vector<PdfOperand>&);
    void setWordSpace(const std::vector<PdfOperand>&);
    void setScale(const std::vector<PdfOperand>&);
    void setLeading(const std::vector<PdfOperand>&);
    void setRise(const std::vector<PdfOperand>&);
    void setRender(const std::vector<PdfOperand>&);
    void moveText(const std::vector<PdfOperand>&);
    void moveTextSettingLeading(const std::vector<PdfOperand>&);
    void setTextMatrix(const std::vector<PdfOperand>&);
    void nextLine(const std::vector<PdfOperand>&);
    void showString(const std::vector<PdfOperand>&);
    void nextLineShow(const std::vector<PdfOperand>&);
    void spacedNextLineShow(const std::vector<PdfOperand>&);
    void showArray(const std::vector<PdfOperand>&);
    void drawObject(const std::vector<PdfOperand>&);
    void moveTo(const std::vector<PdfOperand>&);
    void lineTo(const std::vector<PdfOperand>&);
    void curveTo(const std::vector<PdfOperand>&);
    void closePath(const std::vector<PdfOperand>&);
    void rectangle(const std::vector<PdfOperand>&);
    void stroke(const std::vector<PdfOperand>&);
    void fill(const std::vector<PdfOperand>&);
    void fillAndStroke(const std::vector<PdfOperand>&);
    void endPath(const std::vector<PdfOperand>&);
    void paint(bool filled, bool stroked);

    void move(double tx, double ty);
    void show(const std::vector<Part>& parts);
    PdfObject resource(std::string_view category, const std::string& name) const;
    // The index in `fonts` of the font the resources name; nothing when they name none.
    std::optional<int> lookUpFont(const std::string& name);

    PdfDocument* document_ = nullptr;
    PdfDocument::ContentBudget budget_;
    std::vector<std::pair<Matrix, TextState>> stack_;
    std::size_t unsavedStates_ = 0;  // "q" past the saved-state bound, matched by later "Q"
    std::vector<PdfObject> resources_;  // the page's, then each entered form's
    std::unordered_map<std::uint64_t, int> fontIndex_;
    std::vector<PdfObject> fontDictionaries_;  // keeps the identities in fontIndex_ unique
    // The fonts the page's own resources name, by name, once looked up: a page sets its fonts
    // again and again, and each lookup parses the resource dictionaries anew.
    std::unordered_map<std::string, std::optional<int>> pageFonts_;
    std::unordered_set<std::uint64_t> openForms_;
    int depth_ = 0;
    // The path being built, in PDF space: its straight segments and its rectangles.
    std::vector<std::pair<PDFPoint, PDFPoint>> segments_;
    std::vector<PDFRect> rectangles_;
    PDFPoint current_, subpathStart_;
    std::size_t operators_ = 0;
};

}  // namespace nivlet
