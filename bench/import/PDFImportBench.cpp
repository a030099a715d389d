// The whole PDF import (no recognition) on real PDFs beside `pdftotext` (poppler-utils) and
// `mutool convert -F text` (mupdf-tools) on the same files, in the same run; the reader process
// on each file of a corpus of Debian manuals (and of a folder named by NIVLET_PDF_CORPUS) beside
// `pdftotext` on the same file; and the import's work on scanned pages (render, probe pass,
// recognition) beside the `tesseract` command on the same pages rendered once (the command
// starts and loads its model for each page). `ratio_*` is our wall time over the anchor's,
// `cpu_ratio_*` our CPU time over its; peak memory is the process's high-water mark (ru_maxrss),
// or each child's for the corpus.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <stdlib.h>

#include "AnchorCommands.h"
#include "RealPdfs.h"
#include "import/OCRImporter.h"
#include "import/PDFImporter.h"
#include "import/ReaderProcess.h"
#include "platform/PdfDocument.h"

namespace nivlet {
namespace {

using bench::commandTiming;
using bench::peakMegabytes;
using bench::realPdfs;
using bench::Stopwatch;
using bench::Timing;

// Adds one run of `command` to `total`; a failed run marks the total as not run.
void addRun(Timing& total, const std::optional<Timing>& run) {
    if (run && total.wall >= 0) total += *run;
    else total.wall = -1;
}

void PDFImport(benchmark::State& state) {
    if (realPdfs().empty()) {
        state.SkipWithError("the real PDFs are not installed (scripts/install-deps)");
        return;
    }
    Timing ours, pdftotext, mutool;
    std::int64_t pages = 0;
    for (auto _ : state) {
        const Stopwatch watch;
        for (const std::string& file : realPdfs()) {
            auto document = PdfDocument::open(file);
            if (!document) continue;
            pages += document->pageCount();
            benchmark::DoNotOptimize(PDFImporter::blocks(*document, PDFImporter::Origin(std::filesystem::path(file)), {}));
        }
        const Timing took = watch.elapsed();
        state.SetIterationTime(took.wall);
        ours += took;
        state.PauseTiming();
        for (const std::string& file : realPdfs()) {
            addRun(pdftotext, commandTiming("pdftotext", {file, "/dev/null"}));
            addRun(mutool, commandTiming("mutool", {"convert", "-F", "text", "-o", "/dev/null", file}));
        }
        state.ResumeTiming();
    }
    state.counters["pages_per_s"] = double(pages) / ours.wall;
    state.counters["pdftotext_pages_per_s"] = pdftotext.wall > 0 ? double(pages) / pdftotext.wall : 0;
    state.counters["mutool_pages_per_s"] = mutool.wall > 0 ? double(pages) / mutool.wall : 0;
    bench::setRatios(state, "pdftotext", ours, pdftotext);
    bench::setRatios(state, "mutool", ours, mutool);
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(PDFImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// A folder of this run's own for the corpus files installed compressed, removed at exit.
const std::filesystem::path& unpackedCorpus() {
    static const struct Folder {
        std::filesystem::path path;
        Folder() {
            std::string pattern = (std::filesystem::temp_directory_path() / "nivlet-pdf-corpus-XXXXXX").string();
            if (::mkdtemp(pattern.data())) path = pattern;
        }
        ~Folder() {
            std::error_code ignored;
            if (!path.empty()) std::filesystem::remove_all(path, ignored);
        }
    } folder;
    return folder.path;
}

// One file through the reader process, as an import reads it, beside `pdftotext` on the same
// file (both under GNU time): pages per CPU second of each, `speed_pdftotext` ours over its (at
// least 0.3 is the goal), and each one's peak memory, `memory_pdftotext` ours over its (at most 3
// is the goal).
void measureReader(benchmark::State& state, const std::string& file, const std::string& label) {
    auto document = file.empty() ? nullptr : PdfDocument::open(file);
    if (!document || !bench::installed("pdftotext") || !bench::installed("time")) {
        state.SkipWithError(("not installed: " + label + ", pdftotext or GNU time").c_str());
        return;
    }
    const double pages = document->pageCount();
    document.reset();
    const auto reader = std::filesystem::path(NIVLET_BINARY_DIR) / "tools" / ReaderProcess::programName;
    std::optional<bench::ChildCost> ours, anchor;
    for (auto _ : state) {
        ours = bench::measuredRun(reader, {"--", file}, unpackedCorpus() / "time-report");
        anchor = bench::measuredRun(bench::commandPath("pdftotext"), {file, "/dev/null"}, unpackedCorpus() / "time-report");
        state.SetIterationTime(ours ? ours->cpuSeconds : 0);
    }
    if (!ours || !anchor || ours->cpuSeconds <= 0 || anchor->cpuSeconds <= 0) {
        state.SkipWithError(("a run failed on " + label).c_str());
        return;
    }
    state.SetLabel(label);
    state.counters["pages"] = pages;
    state.counters["pages_per_cpu_s"] = pages / ours->cpuSeconds;
    state.counters["pdftotext_pages_per_cpu_s"] = pages / anchor->cpuSeconds;
    state.counters["speed_pdftotext"] = anchor->cpuSeconds / ours->cpuSeconds;
    state.counters["peak_MB"] = ours->peakMegabytes;
    state.counters["pdftotext_peak_MB"] = anchor->peakMegabytes;
    state.counters["memory_pdftotext"] = ours->peakMegabytes / anchor->peakMegabytes;
}

void PDFImportCorpus(benchmark::State& state) {
    const std::string installed = bench::corpusPaths[std::size_t(state.range(0))];
    measureReader(state, bench::corpusFile(installed, unpackedCorpus()), std::filesystem::path(installed).filename().string());
}
BENCHMARK(PDFImportCorpus)
    ->DenseRange(0, int(bench::corpusPaths.size()) - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The same for each PDF of a folder gathered outside the repository (NIVLET_PDF_CORPUS names it;
// Debian manuals of other producers, fetched with `apt-get download` and unpacked), as
// `PDFImportCorpusFolder/<file name>`; at most the first 200 files by name.
const bool folderRegistered = [] {
    const char* folder = std::getenv("NIVLET_PDF_CORPUS");
    if (!folder || !std::filesystem::is_directory(folder)) return false;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".pdf") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    files.resize(std::min<std::size_t>(files.size(), 200));
    for (const auto& file : files)
        benchmark::RegisterBenchmark(("PDFImportCorpusFolder/" + file.filename().string()).c_str(),
                                     [file](benchmark::State& state) { measureReader(state, file.string(), file.filename().string()); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    return true;
}();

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
    // Pages 20 to 24 of the first file, rendered once for the command.
    auto document = PdfDocument::open(realPdfs().front());
    std::vector<OCRImporter::Rendered> pages;
    std::vector<int> indices;
    for (int index = 20; document && index < 25 && index < document->pageCount(); ++index)
        if (auto page = OCRImporter::render(*document, index)) {
            pages.push_back(std::move(*page));
            indices.push_back(index);
        }
    // A folder of this run's own: two runs at once, or another user, cannot meet in it.
    std::string pattern = (std::filesystem::temp_directory_path() / "nivlet-ocr-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path folder = pattern;
    for (std::size_t k = 0; k < pages.size(); ++k) writePgm(pages[k].image, folder / ("page" + std::to_string(k) + ".pgm"));

    auto engine = OCRImporter::tesseract();
    Timing ours, command;
    for (auto _ : state) {
        const Stopwatch watch;
        // The import's whole work on a page: rendering, the fast probe pass, the accurate
        // pass; the engine is made once, as each of the import's workers makes its own.
        for (int index : indices) benchmark::DoNotOptimize(PDFImporter::recognizedPage(*document, index, *engine));
        const Timing took = watch.elapsed();
        state.SetIterationTime(took.wall);
        ours += took;
        state.PauseTiming();
        for (std::size_t k = 0; k < pages.size(); ++k) {
            const std::string file = (folder / ("page" + std::to_string(k) + ".pgm")).string();
            addRun(command, commandTiming("tesseract", {file, "-", "--dpi", std::to_string(pages[k].image.dpi)},
                                          Subprocess::Environment{{"OMP_THREAD_LIMIT", "1"}}));
        }
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
    const double n = double(pages.size()) * double(state.iterations());
    state.counters["s_per_page"] = ours.wall / n;
    state.counters["cpu_s_per_page"] = ours.cpu / n;
    state.counters["tesseract_s_per_page"] = command.wall / n;
    state.counters["tesseract_cpu_s_per_page"] = command.cpu / n;
    bench::setRatios(state, "tesseract", ours, command);
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(OCRPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace nivlet
