// DOCX import of the real Word documents in tests/fixtures/docx (written by pandoc,
// LibreOffice and python-docx) beside `pandoc -t plain` on the same files, in the same run.
// Both read every file once per iteration; `ratio_pandoc` is our wall time over pandoc's,
// `cpu_ratio_pandoc` our CPU time over its. pandoc's time includes starting the program once
// per file, as a reader converting a file would.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <optional>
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

void DocxImport(benchmark::State& state) {
    if (!bench::installed("pandoc")) {
        state.SkipWithError("pandoc is not installed (scripts/install-deps)");
        return;
    }
    bench::Timing ours, anchor;
    bool anchorRan = true;
    std::int64_t blocks = 0, bytes = 0;
    for (auto _ : state) {
        const bench::Stopwatch watch;
        for (const auto& file : realFiles()) {
            std::string package = test::readFile(file);
            bytes += static_cast<std::int64_t>(package.size());
            const auto result = DOCXImporter::read(std::move(package), file.filename().string());
            blocks += static_cast<std::int64_t>(result.blocks.size());
        }
        const bench::Timing took = watch.elapsed();
        state.SetIterationTime(took.wall);
        ours += took;
        state.PauseTiming();
        const auto pandoc = bench::commandTimingEach("pandoc", realFiles(), [](const std::filesystem::path& file) {
            return std::vector<std::string>{"-t", "plain", file.string(), "-o", "/dev/null"};
        });
        if (pandoc) anchor += *pandoc;
        anchorRan = anchorRan && pandoc;
        state.ResumeTiming();
    }
    const double iterations = double(state.iterations());
    state.counters["files"] = double(realFiles().size());
    state.counters["blocks"] = double(blocks) / iterations;
    state.counters["MB_per_s"] = double(bytes) / ours.wall / 1e6;
    if (anchorRan) {
        state.counters["pandoc_MB_per_s"] = double(bytes) / anchor.wall / 1e6;
        bench::setRatios(state, "pandoc", ours, anchor);
    }
    state.counters["peak_MB"] = bench::peakMegabytes();
}
BENCHMARK(DocxImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace nivlet
