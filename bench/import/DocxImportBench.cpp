// DOCX import of the real Word documents in tests/fixtures/docx (written by pandoc,
// LibreOffice and python-docx) beside `pandoc -t plain` on the same files, in the same run.
// Both read every file once per iteration; `ratio` is our time over pandoc's. pandoc's time
// includes starting the program once per file, as a reader converting a file would.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "AnchorCommands.h"
#include "import/DOCXImporter.h"
#include "support/CorpusFiles.h"

namespace nivlet {
namespace {

const std::vector<std::filesystem::path>& realFiles() {
    static const std::vector<std::filesystem::path> files = [] {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(std::string(NIVLET_FIXTURES) + "/docx")) {
            if (entry.path().extension() == ".docx") found.push_back(entry.path());
        }
        std::sort(found.begin(), found.end());
        return found;
    }();
    return files;
}

constexpr auto seconds = bench::secondsSince;

double pandocSeconds() {
    double total = 0;
    for (const auto& file : realFiles()) {
        const double took = bench::commandSeconds("pandoc", {"-t", "plain", file.string(), "-o", "/dev/null"});
        if (took < 0) return -1;
        total += took;
    }
    return total;
}

void DocxImport(benchmark::State& state) {
    if (!bench::installed("pandoc")) {
        state.SkipWithError("pandoc is not installed (scripts/install-deps)");
        return;
    }
    double ours = 0, anchor = 0;
    std::int64_t blocks = 0, bytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& file : realFiles()) {
            std::string package = test::readFile(file);
            bytes += static_cast<std::int64_t>(package.size());
            const auto result = DOCXImporter::read(std::move(package), file.filename().string());
            blocks += static_cast<std::int64_t>(result.blocks.size());
        }
        const double took = seconds(start);
        state.SetIterationTime(took);
        ours += took;
        state.PauseTiming();
        anchor += pandocSeconds();
        state.ResumeTiming();
    }
    const double iterations = double(state.iterations());
    state.counters["files"] = double(realFiles().size());
    state.counters["blocks"] = double(blocks) / iterations;
    state.counters["MB_per_s"] = double(bytes) / ours / 1e6;
    state.counters["pandoc_MB_per_s"] = anchor > 0 ? double(bytes) / anchor / 1e6 : 0;
    state.counters["ratio"] = anchor > 0 ? ours / anchor : 0;
    state.counters["peak_MB"] = bench::peakMegabytes();
}
BENCHMARK(DocxImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace nivlet
