#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "import/OCRImporter.h"
#include "import/PDFLineBlocks.h"
#include "import/PDFPageRecords.h"
#include "model/Block.h"
#include "platform/Bytes.h"
#include "platform/PdfDocument.h"

// PDF files to document blocks. Pages are read two at a time, each worker with a document of
// its own; documents that are mostly scans go the line way, the others through whole-document
// layout analysis; pages without a text layer are recognised when the caller asks. Nothing
// here throws: an unreadable, empty or locked document gives no blocks.
namespace nivlet::PDFImporter {

// Where every worker re-opens the document from: a file or the file's bytes.
using Origin = std::variant<std::filesystem::path, Bytes>;

inline constexpr int annotationLimit = 5000;  // a page with more annotations is skipped
inline constexpr int pageWorkers = 2;
// A worker opens its document again after this many pages: poppler keeps every page it has drawn,
// with its annotations, until the document closes.
inline constexpr int pagesPerOpening = 512;
inline constexpr int textlessLetters = 30;    // a page with fewer letters has no usable text layer
inline constexpr double ocrCover = 0.5;       // a textless page this covered by images is recognised
inline constexpr int outlineDepth = 8;
inline constexpr std::size_t outlineSize = 5000;

// How pages are recognised: a new engine for each worker. Without one, nothing is recognised.
using RecognizerFactory = std::function<std::unique_ptr<OCRImporter::Recognizer>()>;

struct Options {
    bool recognizeText = false;
    RecognizerFactory recognizer;  // default: tesseract with the English model
};

// The blocks of the PDF file at `path`; empty when it does not open.
std::vector<Block> blocks(const std::filesystem::path& path, const Options& options);
// The driver: the blocks of an open document whose workers re-open it from `origin`.
std::vector<Block> blocks(PdfDocument& document, const Origin& origin, const Options& options);
// The document's Title attribute trimmed of white space and line breaks; nothing when absent,
// blank or not a text.
std::optional<std::string> title(PdfDocument& document);

// The image-codec filters whose content streams are pictures, not page descriptions.
bool isImageCodec(const std::string& filter);
// Whether the page is left out: content streams with an image codec, or too many annotations.
bool skipsPage(PdfDocument& document, int index);
// The outline's entries with a title and a page, parents before children.
std::vector<PDFOutlineEntry> outline(PdfDocument& document);

// One operation over pages, on `width` workers that each open the document from `origin` and
// make their own operation (with an engine of their own); results by page index. A worker
// whose document does not open leaves its share to the others; a worker opens its document
// again every `pagesPerOpening` pages.
template <class Result>
using PageOperation = std::function<std::optional<Result>(PdfDocument& document, int index)>;
template <class Result>
std::map<int, Result> parallelMap(const std::vector<int>& indices, const Origin& origin, int width,
                                  const std::function<PageOperation<Result>()>& makeOperation);

// Recognition workers: one below four active processors, else half of them up to four.
int ocrWorkers(int processors);
int activeProcessors();

// The line way, for documents whose kept pages mostly lack a text layer.
std::vector<Block> linePath(PdfDocument& document, const Origin& origin, const std::set<int>& textless,
                            const std::set<int>& skipped, const Options& options);
// The lines of a page's text layer: each with the largest font size in it.
LinePage pageLines(const PdfTextPage& page);

// Page recognition: the recognised lines of a page for the layout way (a fast probe first) and
// for the line way; nothing when recognition failed or lost the text layer's words.
std::optional<LinePage> recognizedPage(PdfDocument& document, int index, OCRImporter::Recognizer& recognizer);
std::optional<LinePage> recognizedLines(PdfDocument& document, int index, OCRImporter::Recognizer& recognizer);
bool looksLikeText(const LinePage& lines);
bool agreesWithTextLayer(const std::optional<std::string>& layer, const LinePage& lines);
std::set<std::string> wordSet(const std::string& text);
// A page record made of recognised lines, for layout analysis.
PDFPageContent pageContent(const LinePage& lines, int index, double width, double height);
int letterCount(const std::string& text);

std::unique_ptr<PdfDocument> open(const Origin& origin);

template <class Result>
std::map<int, Result> parallelMap(const std::vector<int>& indices, const Origin& origin, int width,
                                  const std::function<PageOperation<Result>()>& makeOperation) {
    std::map<int, Result> results;
    if (indices.empty()) return results;
    std::mutex lock;
    std::size_t next = 0;
    auto work = [&] {
        std::unique_ptr<PdfDocument> document = open(origin);
        if (!document) return;
        PageOperation<Result> operation = makeOperation();
        int taken = 0;
        while (true) {
            std::size_t position;
            {
                std::lock_guard guard(lock);
                position = next++;
            }
            if (position >= indices.size()) return;
            if (++taken % pagesPerOpening == 0)
                if (auto again = open(origin)) document = std::move(again);
            const int index = indices[position];
            if (index < 0 || index >= document->pageCount()) continue;
            std::optional<Result> result;
            try {
                result = operation(*document, index);
            } catch (...) {
                // A page that cannot be read gives nothing; the other pages go on.
            }
            if (!result) continue;
            std::lock_guard guard(lock);
            results.emplace(index, std::move(*result));
        }
    };
    const std::size_t workers = std::min<std::size_t>(indices.size(), std::size_t(std::max(1, width)));
    std::vector<std::thread> threads;
    for (std::size_t k = 1; k < workers; ++k) threads.emplace_back(work);
    work();
    for (std::thread& thread : threads) thread.join();
    return results;
}

}  // namespace nivlet::PDFImporter
