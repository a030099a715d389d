// Page reading on real PDFs beside `pdftotext -layout` (poppler-utils) on the same files, in the
// same run. Both read every page of each file once per iteration; `ratio` is our time over
// pdftotext's. Peak memory is the process's high-water mark after reading (ru_maxrss).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "import/PDFPageReader.h"
#include "RealPdfs.h"
#include "platform/PdfDocument.h"

namespace nivlet {
namespace {

using bench::realPdfs;
constexpr auto seconds = bench::secondsSince;

double pdftotextSeconds() {
    auto start = std::chrono::steady_clock::now();
    for (const std::string& file : realPdfs())
        if (std::system(("pdftotext -layout '" + file + "' - > /dev/null 2>&1").c_str()) != 0) return -1;
    return seconds(start);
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
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    double iterations = double(state.iterations());
    state.counters["pages"] = double(pages) / iterations;
    state.counters["pages_per_s"] = double(pages) / ours;
    state.counters["pdftotext_pages_per_s"] = anchor > 0 ? double(pages) / anchor : 0;
    state.counters["ratio"] = anchor > 0 ? ours / anchor : 0;
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024;
}
BENCHMARK(PDFPageReading)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace nivlet
