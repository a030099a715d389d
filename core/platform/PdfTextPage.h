#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/PdfObject.h"

namespace nivlet {

// The text layer of one page: its text line by line, a font per character and the text inside
// any rectangle. Geometry is in page space: points, origin at the top-left corner of the crop box
// as displayed after the page's rotation, y growing downward. Built once per page by
// PdfDocument::textPage; probes of the text inside a rectangle reuse it and cost little.
class PdfTextPage {
public:
    struct Word {
        std::int32_t start = 0;   // UTF-16 range of the word in `text()`
        std::int32_t length = 0;
        PdfBox bounds;            // page space; always finite
        double size = 0;          // its font size; finite
    };
    struct Line {
        std::int32_t start = 0;   // UTF-16 range of the line in `text()`, without its line break
        std::int32_t length = 0;
        PdfBox bounds;            // page space; always finite
        std::vector<Word> words;  // in the layer's order, the spaces between them left out
    };
    struct FontSpan {
        std::int32_t start = 0;   // UTF-16 range in `text()`
        std::int32_t length = 0;
        std::int32_t font = 0;    // index into `fontNames()`
        double pointSize = 0;     // finite, above 0
    };

    ~PdfTextPage();
    PdfTextPage(const PdfTextPage&) = delete;
    PdfTextPage& operator=(const PdfTextPage&) = delete;

    // The page's plain text: its lines in reading order, each followed by "\n"; words of a line
    // are separated by one space where the layer saw a space between them.
    const std::u16string& text() const { return text_; }
    const std::vector<Line>& lines() const { return lines_; }
    // Runs of one font in text order; units outside every span (line breaks) have no font.
    const std::vector<FontSpan>& fontSpans() const { return fontSpans_; }
    const std::vector<std::string>& fontNames() const { return fontNames_; }

    // The UTF-8 text of the characters whose middle lies inside a page-space rectangle, lines
    // separated by "\n"; empty when there are none.
    std::string textIn(const PdfBox& rect) const;

private:
    friend class PdfDocument;
    struct Layer;
    explicit PdfTextPage(Layer* layer);

    Layer* layer_;
    std::u16string text_;
    std::vector<Line> lines_;
    std::vector<FontSpan> fontSpans_;
    std::vector<std::string> fontNames_;
};

}  // namespace nivlet
