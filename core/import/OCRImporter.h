#pragma once

#include <optional>
#include <string>
#include <vector>

#include "import/PDFLineBlocks.h"
#include "import/PDFPageRecords.h"
#include "model/Block.h"
#include "platform/PdfDocument.h"

// Text recognition: pages drawn into grey bitmaps, the text read off them by an engine, and the
// recognised pieces placed into lines with paragraph breaks and sizes that block building can
// tell headings by.
namespace nivlet::OCRImporter {

using GreyImage = PdfDocument::GreyImage;

// One piece of recognised text; its box is normalised to the image (0 to 1 on both axes) with
// the origin at the bottom-left corner, y growing upward.
struct Observation {
    std::string text;  // trimmed of spaces and tabs; never empty
    PDFRect box;
};

// The engine behind recognition; one per thread. Throws the engine's error when it fails.
class Recognizer {
public:
    virtual ~Recognizer() = default;
    // Observations in the engine's order; `fast` trades accuracy for speed (a probe).
    virtual std::vector<Observation> recognize(const GreyImage& image, bool fast) = 0;
};

// Tesseract with Debian's English model. Throws when the engine cannot start.
std::unique_ptr<Recognizer> tesseract();

// A rendered page: the bitmap and the page's displayed size in points.
struct Rendered {
    GreyImage image;
    double width = 0;
    double height = 0;
};
// The scale that makes the longer side 2400 pixels, between 0.25 and 4.
double renderScale(double width, double height);
// The page drawn for recognition; nothing for a degenerate page or a failed drawing.
std::optional<Rendered> render(PdfDocument& document, int index);

// Recognised pieces placed into the lines of a page of `width` by `height`: pieces of one
// printed line merged, paragraph breaks as empty lines, a size per line.
PDFImporter::LinePage lines(const std::vector<Observation>& observations, double width, double height);

// The blocks of the text in one image, recognised at the accurate level; throws the engine's error.
std::vector<Block> blocks(const GreyImage& image, Recognizer& recognizer);

// The element at ⌊n/2⌋ of the sorted values (the upper middle); nothing for no values.
std::optional<double> median(std::vector<double> values);

}  // namespace nivlet::OCRImporter
