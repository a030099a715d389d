// The whole PDF import (no recognition) on real PDFs beside `pdftotext` (poppler-utils) and
// `mutool convert -F text` (mupdf-tools) on the same files, in the same run; and recognition of
// rendered pages beside the `tesseract` command on the same rendered pages. `ratio` is our
// time over the anchor's; peak memory is the process's high-water mark (ru_maxrss).

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>

#include "AnchorCommands.h"
#include "RealPdfs.h"
#include "import/OCRImporter.h"
#include "import/PDFImporter.h"
#include "platform/PdfDocument.h"

namespace nivlet {
namespace {

using bench::realPdfs;
using bench::commandSeconds;
using bench::peakMegabytes;
constexpr auto seconds = bench::secondsSince;

void PDFImport(benchmark::State& state) {
    if (realPdfs().empty()) {
        state.SkipWithError("the real PDFs are not installed (scripts/install-deps)");
        return;
    }
    double ours = 0, pdftotext = 0, mutool = 0;
    std::int64_t pages = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const std::string& file : realPdfs()) {
            auto document = PdfDocument::open(file);
            if (!document) continue;
            pages += document->pageCount();
            benchmark::DoNotOptimize(PDFImporter::blocks(*document, PDFImporter::Origin(std::filesystem::path(file)), {}));
        }
        const double took = seconds(start);
        state.SetIterationTime(took);
        ours += took;
        state.PauseTiming();
        for (const std::string& file : realPdfs()) {
            pdftotext += commandSeconds("pdftotext", {file, "/dev/null"});
            mutool += commandSeconds("mutool", {"convert", "-F", "text", "-o", "/dev/null", file});
        }
        state.ResumeTiming();
    }
    state.counters["pages_per_s"] = double(pages) / ours;
    state.counters["pdftotext_pages_per_s"] = pdftotext > 0 ? double(pages) / pdftotext : 0;
    state.counters["mutool_pages_per_s"] = mutool > 0 ? double(pages) / mutool : 0;
    state.counters["ratio_pdftotext"] = pdftotext > 0 ? ours / pdftotext : 0;
    state.counters["ratio_mutool"] = mutool > 0 ? ours / mutool : 0;
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(PDFImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Writes a rendered page as a binary PGM for the `tesseract` command.
void writePgm(const OCRImporter::GreyImage& image, const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << image.width << " " << image.height << "\n255\n";
    for (int y = 0; y < image.height; ++y)
        out.write(reinterpret_cast<const char*>(image.pixels.data() + std::size_t(y) * image.stride), image.width);
}

void OCRPage(benchmark::State& state) {
    if (realPdfs().empty() || !bench::installed("tesseract")) {
        state.SkipWithError("the real PDFs or tesseract are not installed (scripts/install-deps)");
        return;
    }
    // Pages 20 to 24 of the first file, rendered once.
    auto document = PdfDocument::open(realPdfs().front());
    std::vector<OCRImporter::Rendered> pages;
    for (int index = 20; document && index < 25 && index < document->pageCount(); ++index)
        if (auto page = OCRImporter::render(*document, index)) pages.push_back(std::move(*page));
    // A folder of this run's own: two runs at once, or another user, cannot meet in it.
    std::string pattern = (std::filesystem::temp_directory_path() / "nivlet-ocr-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path folder = pattern;
    for (std::size_t k = 0; k < pages.size(); ++k) writePgm(pages[k].image, folder / ("page" + std::to_string(k) + ".pgm"));

    auto engine = OCRImporter::tesseract();
    double ours = 0, command = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const auto& page : pages) benchmark::DoNotOptimize(engine->recognize(page.image, false));
        const double took = seconds(start);
        state.SetIterationTime(took);
        ours += took;
        state.PauseTiming();
        for (std::size_t k = 0; k < pages.size(); ++k) {
            const std::string file = (folder / ("page" + std::to_string(k) + ".pgm")).string();
            command += commandSeconds("tesseract", {file, "-", "--dpi", std::to_string(pages[k].image.dpi)},
                                      Subprocess::Environment{{"OMP_THREAD_LIMIT", "1"}});
        }
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
    const double n = double(pages.size()) * double(state.iterations());
    state.counters["s_per_page"] = ours / n;
    state.counters["tesseract_s_per_page"] = command / n;
    state.counters["ratio"] = command > 0 ? ours / command : 0;
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(OCRPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace nivlet
