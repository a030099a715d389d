// Whether text recognised on a PDF page replaces what the page offers, and the page records made
// of recognised lines.

#include <algorithm>

#include "import/PDFImporter.h"
#include "import/PDFText.h"
#include "platform/PdfTextPage.h"

namespace nivlet::PDFImporter {

namespace {

std::optional<std::string> layerText(PdfDocument& document, int index) {
    auto page = document.textPage(index);
    if (!page) return std::nullopt;
    const std::u16string& text = page->text();
    return Text::toUTF8(icu::UnicodeString(reinterpret_cast<const UChar*>(text.data()), std::int32_t(text.size())));
}

// Recognises a rendered page at one level and places the pieces; nothing when the engine failed.
std::optional<LinePage> recognize(const OCRImporter::Rendered& page, OCRImporter::Recognizer& recognizer, bool fast) {
    try {
        return OCRImporter::lines(recognizer.recognize(page.image, fast), page.width, page.height);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The middle quarter of a rendered page (rows 3/8 to 5/8), as a page of its own; nothing when
// the page is too short to have one.
std::optional<OCRImporter::Rendered> middleBand(const OCRImporter::Rendered& page) {
    const OCRImporter::GreyImage& image = page.image;
    const int top = image.height * 3 / 8, bottom = image.height * 5 / 8;
    if (bottom <= top) return std::nullopt;
    OCRImporter::Rendered band{{image.width, bottom - top, image.stride, image.dpi, {}}, page.width,
                               page.height * (bottom - top) / image.height};
    const auto from = image.pixels.begin() + std::ptrdiff_t(image.stride) * top;
    band.image.pixels.assign(from, from + std::ptrdiff_t(image.stride) * (bottom - top));
    return band;
}

// The probe's verdict on a rendered page: whether its text, read at the fast level, looks like
// running text; nothing when the engine failed. Recognition costs about as much per line read
// at any resolution, so the probe reads the page's middle quarter first, where running text
// shows itself; only a band that does not look like text sends the probe over the whole page,
// which decides as before. A band that passes on a page that as a whole would not only costs
// the accurate pass: its lines are held to the same test before they are kept.
std::optional<bool> probeLooksLikeText(const OCRImporter::Rendered& page, OCRImporter::Recognizer& recognizer) {
    if (const auto band = middleBand(page)) {
        const auto lines = recognize(*band, recognizer, true);
        if (!lines) return std::nullopt;
        if (looksLikeText(*lines)) return true;
    }
    const auto lines = recognize(page, recognizer, true);
    if (!lines) return std::nullopt;
    return looksLikeText(*lines);
}

}  // namespace

std::optional<LinePage> recognizedPage(PdfDocument& document, int index, OCRImporter::Recognizer& recognizer) {
    LinePage lines;
    if (auto rendered = OCRImporter::render(document, index)) {
        const auto probe = probeLooksLikeText(*rendered, recognizer);
        if (!probe) return std::nullopt;
        if (*probe) {
            auto accurate = recognize(*rendered, recognizer, false);
            if (!accurate) return std::nullopt;
            lines = std::move(*accurate);
        }
    }
    if (agreesWithTextLayer(layerText(document, index), lines) && looksLikeText(lines)) return lines;
    return std::nullopt;
}

std::optional<LinePage> recognizedLines(PdfDocument& document, int index, OCRImporter::Recognizer& recognizer) {
    LinePage lines;
    if (auto rendered = OCRImporter::render(document, index)) {
        auto accurate = recognize(*rendered, recognizer, false);
        if (!accurate) return std::nullopt;
        lines = std::move(*accurate);
    }
    if (agreesWithTextLayer(layerText(document, index), lines)) return lines;
    return std::nullopt;
}

bool looksLikeText(const LinePage& lines) {
    std::size_t words = 0, characters = 0, texts = 0;
    for (const Line& line : lines) {
        if (line.text.empty()) continue;
        ++texts;
        characters += PDFText::chars(line.text);
        std::size_t start = 0;
        while (start <= line.text.size()) {
            std::size_t space = line.text.find(' ', start);
            if (space == std::string::npos) space = line.text.size();
            if (PDFText::letters(std::string_view(line.text).substr(start, space - start)) > 0) ++words;
            start = space + 1;
        }
    }
    return texts > 0 && words >= 30 && characters / texts >= 25;
}

bool agreesWithTextLayer(const std::optional<std::string>& layer, const LinePage& lines) {
    std::string joined;
    for (const Line& line : lines) {
        if (!joined.empty()) joined += ' ';
        joined += line.text;
    }
    const std::set<std::string> recognized = wordSet(joined);
    if (recognized.empty()) return false;
    const std::set<std::string> layerWords = wordSet(layer.value_or(""));
    std::size_t shared = 0;
    for (const std::string& word : layerWords) shared += recognized.contains(word) ? 1 : 0;
    return 2 * shared >= layerWords.size();
}

std::set<std::string> wordSet(const std::string& text) {
    const std::string lowered = Text::lowercased(text);
    std::set<std::string> words;
    std::string word;
    std::size_t at = 0;
    PDFText::eachScalar(lowered, [&](UChar32 c) {
        const std::size_t width = std::size_t(U8_LENGTH(c));
        if (PDFText::isLetter(c)) {
            word.append(lowered, at, width);
        } else if (!word.empty()) {
            words.insert(std::move(word));
            word.clear();
        }
        at += width;
    });
    if (!word.empty()) words.insert(std::move(word));
    return words;
}

PDFPageContent pageContent(const LinePage& lines, int index, double width, double height) {
    std::vector<double> sizes;
    for (const Line& line : lines)
        if (!line.text.empty()) sizes.push_back(line.size);
    const double m = OCRImporter::median(sizes).value_or(12);
    const double margin = sizes.empty() ? 48 : 4 * m;
    const double pageWidth = std::max(400.0, width);
    // A scan in large type has lines taller than a fifth of the narrowest page: the frame
    // shrinks to nothing rather than below it.
    const double lineWidth = std::max(0.0, pageWidth - 8 * m);
    PDFPageContent page;
    page.index = index;
    double y = margin;
    for (const Line& line : lines) {
        if (line.text.empty()) {
            y += m;
            continue;
        }
        PDFLine pdfLine;
        pdfLine.runs.push_back({line.text, line.size, Marks()});
        pdfLine.frame = {margin, y, lineWidth, line.size};
        pdfLine.size = line.size;
        page.items.push_back({pdfLine});
        page.letters += letterCount(line.text);
        y += 1.2 * line.size;
    }
    page.size = {pageWidth, std::max(height, y + margin)};
    page.imageCover = 1;
    return page;
}

int letterCount(const std::string& text) {
    int count = 0;
    PDFText::eachScalar(text, [&](UChar32 c) { count += (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) ? 1 : 0; });
    return count;
}

}  // namespace nivlet::PDFImporter
