// Page reading on real PDFs beside `pdftotext -layout` (poppler-utils) on the same files, in the
// same run. Both read every page of each file once per iteration; `ratio_pdftotext` is our wall
// time over pdftotext's, `cpu_ratio_pdftotext` our CPU time over its. Peak memory is the process's high-water mark after reading (ru_maxrss).

#include <benchmark/benchmark.h>

#include <fstream>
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

// One tall page of `rows` lines in Helvetica: three-cell rows alternating with a line that runs
// across the cells, the shape that makes the table search cut its stretch at every other row.
std::string tallTablePage(int rows) {
    std::string content;
    for (int i = 0; i < rows; ++i) {
        const std::string y = std::to_string(12 * (rows - i) + 20);
        const std::string n = std::to_string(i);
        if (i % 2 == 0) {
            const std::pair<const char*, std::string> cells[] = {{"40", "alpha" + n}, {"200", "beta " + n}, {"360", "gamma" + n}};
            for (const auto& [x, text] : cells) content += "BT /F1 9 Tf " + std::string(x) + " " + y + " Td (" + text + ") Tj ET\n";
        } else {
            content += "BT /F1 9 Tf 40 " + y + " Td (this line runs across every column of row " + n + ") Tj ET\n";
        }
    }
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 " + std::to_string(12 * rows + 60) +
            "] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        std::string field = std::to_string(offset);
        pdf += std::string(10 - field.size(), '0') + field + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// Growth on one page: the reading of a tall page at two sizes ten times apart, beside
// `pdftotext -layout` on the same page.
void PDFTallPage(benchmark::State& state) {
    const auto file = std::filesystem::temp_directory_path() / ("nivlet-tall-page-" + std::to_string(state.range(0)) + ".pdf");
    std::ofstream(file, std::ios::binary) << tallTablePage(int(state.range(0)));
    bench::Timing ours, anchor;
    bool anchorRan = true;
    for (auto _ : state) {
        const bench::Stopwatch watch;
        auto document = PdfDocument::open(file.string());
        if (document) benchmark::DoNotOptimize(PDFPageReader::read(*document, 0));
        const bench::Timing took = watch.elapsed();
        state.SetIterationTime(took.wall);
        ours += took;
        state.PauseTiming();
        const auto pdftotext = bench::commandTiming("pdftotext", {"-layout", file.string(), "/dev/null"});
        if (pdftotext) anchor += *pdftotext;
        anchorRan = anchorRan && pdftotext;
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = 1000 * ours.cpu / double(state.iterations());
    if (anchorRan) bench::setRatios(state, "pdftotext", ours, anchor);
    std::filesystem::remove(file);
}
BENCHMARK(PDFTallPage)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace nivlet
