// Page reading on real PDFs beside `pdftotext -layout` (poppler-utils) on the same files, in the
// same run. Both read every page of each file once per iteration; `ratio_pdftotext` is our wall
// time over pdftotext's, `cpu_ratio_pdftotext` our CPU time over its. Peak memory is the process's high-water mark after reading (ru_maxrss).

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "AnchorCommands.h"
#include "RealPdfs.h"
#include "import/PDFPageReader.h"
#include "platform/PdfDocument.h"

namespace nivlet {
namespace {

using bench::realPdfs;

void PDFPageReading(benchmark::State& state) {
    if (realPdfs().empty()) {
        state.SkipWithError("the real PDFs are not installed (scripts/install-deps)");
        return;
    }
    bench::Timing ours, anchor;
    bool anchorRan = true;
    std::int64_t pages = 0;
    for (auto _ : state) {
        const bench::Stopwatch watch;
        for (const std::string& file : realPdfs()) {
            auto document = PdfDocument::open(file);
            for (int i = 0; document && i < document->pageCount(); ++i, ++pages)
                benchmark::DoNotOptimize(PDFPageReader::read(*document, i));
        }
        const bench::Timing took = watch.elapsed();
        state.SetIterationTime(took.wall);
        ours += took;
        state.PauseTiming();
        const auto pdftotext = bench::commandTimingEach("pdftotext", realPdfs(), [](const std::string& file) {
            return std::vector<std::string>{"-layout", file, "/dev/null"};
        });
        if (pdftotext) anchor += *pdftotext;
        anchorRan = anchorRan && pdftotext;
        state.ResumeTiming();
    }
    double iterations = double(state.iterations());
    state.counters["pages"] = double(pages) / iterations;
    state.counters["pages_per_s"] = double(pages) / ours.wall;
    if (anchorRan) {
        state.counters["pdftotext_pages_per_s"] = double(pages) / anchor.wall;
        bench::setRatios(state, "pdftotext", ours, anchor);
    }
    state.counters["peak_MB"] = bench::peakMegabytes();
}
BENCHMARK(PDFPageReading)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace nivlet
