/*
 * Turns a PDF, given as a path or as bytes, into document blocks by one of two routes. A survey
 * first collects the outline and the pages to leave out; the remaining pages are then read in
 * parallel. If more than half of those turn out textless, linePath rebuilds the whole document
 * from plain lines; otherwise PDFLayout works from the page contents and the outline, after
 * textless pages largely covered by images have been put through recognition. Both routes scale
 * recognised line sizes to the body size found in the text layer, so the two kinds of page can be
 * compared.
 */
#include "import/PDFImporter.h"

#include <malloc.h>
#include <sched.h>

#include <array>
#include <cmath>
#include <thread>

#include "import/PDFLayout.h"
#include "import/PDFPageReader.h"
#include "import/PDFText.h"
#include "model/DocumentBuilder.h"
#include "platform/PdfTextPage.h"

namespace nivlet::PDFImporter {

namespace {

bool isTrimmable(UChar32 c) { return Text::isWhitespaceOrNewline(c); }

// A worker's engine, made on first use; a worker whose engine cannot start recognises nothing.
class LazyRecognizer {
public:
    // Keeps a reference, so the factory must outlive this object; recognizePages holds it in a
    // local for the length of the parallel run.
    explicit LazyRecognizer(const RecognizerFactory& factory) : factory_(factory) {}
    OCRImporter::Recognizer* get() {
        // The flag is set before the factory runs, so a failed start is remembered and not
        // repeated for every page. The returned pointer stays owned by this object and is null
        // after a failure.
        if (!tried_) {
            tried_ = true;
            try {
                if (factory_) engine_ = factory_();
            } catch (const std::exception&) {
                engine_.reset();
            }
        }
        return engine_.get();
    }

private:
    const RecognizerFactory& factory_;
    bool tried_ = false;
    std::unique_ptr<OCRImporter::Recognizer> engine_;
};

// An empty factory in the options selects Tesseract.
RecognizerFactory recognizerOf(const Options& options) {
    if (options.recognizer) return options.recognizer;
    return [] { return OCRImporter::tesseract(); };
}

// Runs a recognition operation over pages on the recognition workers.
std::map<int, LinePage> recognizePages(const std::vector<int>& pages, const Origin& origin, const Options& options,
                                       std::optional<LinePage> (*recognize)(PdfDocument&, int, OCRImporter::Recognizer&)) {
    const RecognizerFactory factory = recognizerOf(options);
    return parallelMap<LinePage>(pages, origin, ocrWorkers(activeProcessors()), [&]() -> PageOperation<LinePage> {
        // The engine is shared by pointer, so copies of the returned operation use one engine
        // instead of each starting another. It is created inside the outer lambda, which gives
        // every operation made there its own.
        auto engine = std::make_shared<LazyRecognizer>(factory);
        return [engine, recognize](PdfDocument& document, int index) -> std::optional<LinePage> {
            OCRImporter::Recognizer* recognizer = engine->get();
            if (!recognizer) return std::nullopt;
            return recognize(document, index, *recognizer);
        };
    });
}

// Recognised line heights measure the ink from ascender to descender, well above the font size
// a text layer gives: in a document that also has pages with text, the recognised lines are
// scaled so that their usual line has the body size of those pages, and read as body text.
LinePage calibrated(LinePage lines, std::optional<double> body) {
    // Each size is multiplied by body / median: with recognised sizes 12, 14 and 20 and a body of
    // 10, the factor is 10/14 and the 14 becomes 10. Without a body size or any usable line, the
    // lines come back unchanged.
    std::vector<double> sizes;
    for (const Line& line : lines)
        if (!line.text.empty() && line.size > 0) sizes.push_back(line.size);
    const auto usual = OCRImporter::median(sizes);
    if (!body || !usual || *usual <= 0) return lines;
    for (Line& line : lines) line.size *= *body / *usual;
    return lines;
}

// The size carrying most characters on the pages read from their text layer.
std::optional<double> textBody(const std::vector<PDFPageContent>& pages, const std::set<int>& leftOut) {
    std::map<std::int64_t, std::size_t> bySize;
    for (const PDFPageContent& page : pages) {
        if (leftOut.contains(page.index)) continue;
        for (const PDFItem& item : page.items)
            if (const PDFLine* line = item.line(); line && line->mono < 0.5 && line->size > 0)
                bySize[PDFPageReader::sizeKey(line->size)] += PDFText::chars(line->text());
    }
    std::optional<std::pair<std::int64_t, std::size_t>> best;
    // Keys ascend and the comparison is strict, so on a tie the smaller size wins. Keys are
    // tenths: 105 gives 10.5.
    for (const auto& [key, total] : bySize)
        if (total > 0 && (!best || total > best->second)) best = {key, total};
    if (!best) return std::nullopt;
    return double(best->first) / 10;
}

// The size of most lines of the pages of lines.
std::optional<double> lineBody(const std::vector<LinePage>& pages) {
    std::map<double, std::size_t> bySize;
    // Sizes are grouped to the nearest half, so 10.3 and 10.6 both count as 10.5. This counts
    // lines, where textBody counts characters; ties again go to the smaller size.
    for (const LinePage& page : pages)
        for (const Line& line : page)
            if (!line.text.empty() && line.size > 0) ++bySize[std::round(line.size * 2) / 2];
    std::optional<std::pair<double, std::size_t>> best;
    for (const auto& [size, count] : bySize)
        if (!best || count > best->second) best = {size, count};
    if (!best) return std::nullopt;
    return best->first;
}

// Stands in for a page without content, keeping its index so that later pages do not shift.
PDFPageContent emptyPage(int index) {
    PDFPageContent page;
    page.index = index;
    return page;
}

}  // namespace

std::unique_ptr<PdfDocument> open(const Origin& origin) {
    if (const auto* path = std::get_if<std::filesystem::path>(&origin)) return PdfDocument::open(path->string());
    return PdfDocument::open(std::get<Bytes>(origin));
}

// Matches whole names, case included; DCT and CCF are the short forms PDF allows for inline
// images.
bool isImageCodec(const std::string& filter) {
    static const std::array<std::string_view, 6> codecs{"JBIG2Decode", "DCTDecode", "DCT", "JPXDecode", "CCITTFaxDecode",
                                                        "CCF"};
    return std::find(codecs.begin(), codecs.end(), filter) != codecs.end();
}

// A page is left out when its content stream itself passes through an image codec, or when it
// carries more annotations than the limit.
bool skipsPage(PdfDocument& document, int index) {
    for (const auto& filters : document.contentFilters(index))
        for (const std::string& filter : filters)
            if (isImageCodec(filter)) return true;
    return document.annotationCount(index) > annotationLimit;
}

std::vector<PDFOutlineEntry> outline(PdfDocument& document) {
    std::vector<PDFOutlineEntry> entries;
    // Items are walked a bounded number of times over the entries kept, so a huge outline of
    // untitled items cannot hold the import.
    for (const auto& item : document.outline(outlineDepth, outlineSize * 20)) {
        if (entries.size() >= outlineSize) break;
        const std::string_view title = Text::trimmed(item.title, isTrimmable);
        // Entries without a visible title or a target page are dropped while the others keep their
        // depth, so depths in the result may jump by more than one.
        if (title.empty() || !item.page) continue;
        entries.push_back({std::string(title), item.depth, *item.page});
    }
    return entries;
}

std::optional<std::string> title(PdfDocument& document) {
    const auto value = document.title();
    if (!value) return std::nullopt;
    // The trimmed view points into this string, so it has to stay alive until the result is copied
    // out.
    const std::string valid = Text::validUTF8(*value);
    const std::string_view trimmed = Text::trimmed(valid, isTrimmable);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// Below 4 processors one worker; otherwise half of them, capped at 4: 4 gives 2, 6 gives 3, 8 or
// more gives 4.
int ocrWorkers(int processors) { return processors < 4 ? 1 : std::min(processors / 2, 4); }

int activeProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask counts the processors this process may run on, which can be fewer than the
    // machine has. The fallback may report 0 when the number is unknown, hence the minimum of 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1, int(std::thread::hardware_concurrency()));
}

std::vector<Block> blocks(const std::filesystem::path& path, const Options& options) {
    auto document = PdfDocument::open(path.string());
    if (!document) return {};
    return blocks(*document, Origin(path), options);
}

std::vector<Block> blocks(PdfDocument& document, const Origin& origin, const Options& options) {
    const int count = document.pageCount();
    if (count < 1 || document.isLocked()) return {};

    // The outline and the pages to leave out are read first, in a document of their own closed
    // before the pages are read: a document keeps every page object it has met (its resources
    // parsed again for each page), and both walks meet every page.
    std::vector<PDFOutlineEntry> entries;
    std::set<int> skipped;
    std::vector<int> kept;
    {
        std::unique_ptr<PdfDocument> reopened = open(origin);
        // Falls back to the caller's document when the origin cannot be reopened or now has a
        // different page count, since the indices gathered here are used against `count`.
        PdfDocument& survey = reopened && reopened->pageCount() == count ? *reopened : document;
        entries = outline(survey);
        for (int index = 0; index < count; ++index) {
            if (skipsPage(survey, index))
                skipped.insert(index);
            else
                kept.push_back(index);
        }
    }
    std::map<int, PDFPageContent> read = parallelMap<PDFPageContent>(kept, origin, pageWorkers, [] {
        return [](PdfDocument& worker, int index) -> std::optional<PDFPageContent> {
            return PDFPageReader::read(worker, index);
        };
    });
    // The workers' documents are closed; what they held stays with the workers' malloc arenas,
    // where the layout below, on this thread, cannot reuse it.
    malloc_trim(0);
    std::vector<PDFPageContent> pages;
    pages.reserve(std::size_t(count));
    // Every index gets a slot, empty for skipped pages and for those the readers returned nothing
    // for, so position equals page index. The lookups by index below depend on this.
    for (int index = 0; index < count; ++index) {
        auto found = read.find(index);
        pages.push_back(found != read.end() ? std::move(found->second) : emptyPage(index));
    }

    std::set<int> textless;
    for (const PDFPageContent& page : pages)
        if (!skipped.contains(page.index) && page.letters < textlessLetters) textless.insert(page.index);
    const int keptCount = count - int(skipped.size());
    // With 10 kept pages, 5 textless ones still go through the layout and 6 switch to the line
    // path. Skipped pages count on neither side.
    if (keptCount < 2 * int(textless.size())) return linePath(document, origin, textless, skipped, options);

    if (options.recognizeText) {
        std::vector<int> candidates;
        for (int index : textless)
            if (pages[std::size_t(index)].imageCover >= ocrCover) candidates.push_back(index);
        std::map<int, LinePage> recognized = recognizePages(candidates, origin, options, recognizedPage);
        // Recognised pages are excluded along with the skipped ones, so the body size comes only
        // from pages that keep their text layer. A candidate missing from `recognized` keeps the
        // content first read.
        std::set<int> replaced = skipped;
        for (const auto& entry : recognized) replaced.insert(entry.first);
        const std::optional<double> body = textBody(pages, replaced);
        for (auto& [index, lines] : recognized) {
            // `old` refers to the very slot being assigned: it supplies the page size for the new
            // content and no longer holds the old page afterwards.
            const PDFPageContent& old = pages[std::size_t(index)];
            pages[std::size_t(index)] = pageContent(calibrated(std::move(lines), body), index, old.size.width, old.size.height);
        }
    }

    PDFLayout layout(std::move(pages), std::move(entries));
    DocumentBuilder builder;
    std::move(layout).build(builder);
    return builder.finish();
}

std::vector<Block> linePath(PdfDocument& document, const Origin& origin, const std::set<int>& textless,
                            const std::set<int>& skipped, const Options& options) {
    std::map<int, LinePage> recognized;
    if (options.recognizeText)
        recognized = recognizePages(std::vector<int>(textless.begin(), textless.end()), origin, options, recognizedLines);
    std::map<int, LinePage> pages;
    std::vector<LinePage> layerPages;
    for (int index = 0; index < document.pageCount(); ++index) {
        // A textless page that recognition gave nothing for is not in `recognized`, so it still
        // falls back to whatever its text layer holds.
        if (skipped.contains(index) || recognized.contains(index)) continue;
        if (auto text = document.textPage(index)) {
            pages[index] = pageLines(*text);
            layerPages.push_back(pages[index]);
        }
    }
    // Measured before the recognised pages are merged in, so their ink-based heights cannot
    // influence the size they are scaled to.
    const std::optional<double> body = lineBody(layerPages);
    for (auto& [index, lines] : recognized) pages[index] = calibrated(std::move(lines), body);
    std::vector<LinePage> ordered;
    // The map is ordered by index, which restores page order. Pages without lines from either
    // source have no entry, so positions here are not page numbers.
    for (auto& entry : pages) ordered.push_back(std::move(entry.second));
    return PDFImporter::blocks(ordered);
}

// Gives each line the largest point size among the font spans overlapping it, or 0 for an empty
// line.
LinePage pageLines(const PdfTextPage& page) {
    LinePage lines;
    const auto& spans = page.fontSpans();
    // Carried from line to line and never moved back, which relies on lines and spans both being
    // in order of start. Only spans ending at or before the line's start are passed: for a line
    // covering 10 to 15, a span 0 to 10 is dropped, while one from 12 to 20 counts and stays
    // available for the next line.
    std::size_t span = 0;
    for (const PdfTextPage::Line& line : page.lines()) {
        double size = 0;
        const std::int32_t end = line.start + line.length;
        while (span < spans.size() && spans[span].start + spans[span].length <= line.start) ++span;
        for (std::size_t k = span; k < spans.size() && spans[k].start < end; ++k)
            if (line.length > 0) size = std::max(size, spans[k].pointSize);
        const std::u16string& all = page.text();
        // Start is clamped to the text first, so the subtraction for the length cannot wrap below
        // zero.
        const auto start = std::min<std::size_t>(std::size_t(std::max(0, line.start)), all.size());
        const auto length = std::min<std::size_t>(std::size_t(std::max(0, line.length)), all.size() - start);
        const std::string text =
            Text::toUTF8(icu::UnicodeString(reinterpret_cast<const UChar*>(all.data()) + start, std::int32_t(length)));
        lines.push_back({std::string(PDFText::trimmed(text)), size});
    }
    return lines;
}

}  // namespace nivlet::PDFImporter
