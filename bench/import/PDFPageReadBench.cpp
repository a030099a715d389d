// Page reading on real PDFs beside `pdftotext -layout` (poppler-utils) on the same files, in the
// same run. Both read every page of each file once per iteration; `ratio` is our time over
// pdftotext's. Peak memory is the process's high-water mark after reading (ru_maxrss).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "AnchorCommands.h"
#include "RealPdfs.h"
#include "import/PDFPageReader.h"
#include "platform/PdfDocument.h"

namespace nivlet {
namespace {

using bench::realPdfs;
constexpr auto seconds = bench::secondsSince;

double pdftotextSeconds() {
    double total = 0;
    for (const std::string& file : realPdfs()) {
        const double took = bench::commandSeconds("pdftotext", {"-layout", file, "/dev/null"});
        if (took < 0) return -1;
        total += took;
    }
    return total;
}

void PDFPageReading(benchmark::State& state) {
    if (realPdfs().empty()) {
        state.SkipWithError("the real PDFs are not installed (scripts/install-deps)");
        return;
    }
    double ours = 0, anchor = 0;
    std::int64_t pages = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const std::string& file : realPdfs()) {
            auto document = PdfDocument::open(file);
            for (int i = 0; document && i < document->pageCount(); ++i, ++pages)
                benchmark::DoNotOptimize(PDFPageReader::read(*document, i));
        }
        double took = seconds(start);
        state.SetIterationTime(took);
        ours += took;
        state.PauseTiming();
        anchor += pdftotextSeconds();
        state.ResumeTiming();
    }
    double iterations = double(state.iterations());
    state.counters["pages"] = double(pages) / iterations;
    state.counters["pages_per_s"] = double(pages) / ours;
    state.counters["pdftotext_pages_per_s"] = anchor > 0 ? double(pages) / anchor : 0;
    state.counters["ratio"] = anchor > 0 ? ours / anchor : 0;
    state.counters["peak_MB"] = bench::peakMegabytes();
}
BENCHMARK(PDFPageReading)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace nivlet
