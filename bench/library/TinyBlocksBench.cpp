// Documents of many tiny blocks: the peak memory of `nivlet-library import` of a file of short
// lines (each line one paragraph), and of opening the imported document (`read`, which loads it
// and makes its reading plan), beside the anchor: the same program opening the library and
// reading nothing. `import_B_per_block` and `open_B_per_block` are the peak over the anchor's,
// less the file's own bytes, per block. Two sizes ten times apart for each kind of line.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../import/AnchorCommands.h"

namespace nivlet {

namespace {

struct TinyBlocksFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("nivlet-tiny-blocks-" + std::to_string(::getpid()));
    TinyBlocksFolder() { std::filesystem::create_directories(path); }
    ~TinyBlocksFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// `lines` lines of about 16 bytes of words, or of `<svg` alone.
std::string tinyLinesText(std::int64_t lines, bool svg) {
    std::string out;
    char line[32];
    for (std::int64_t i = 0; i < lines; ++i) {
        if (svg) {
            out += "<svg\n";
        } else {
            std::snprintf(line, sizeof line, "line %06lld abcd\n", static_cast<long long>(i % 1000000));
            out += line;
        }
    }
    return out;
}

void TinyBlocks(benchmark::State& state) {
    const std::int64_t lines = state.range(0);
    const bool svg = state.range(1) != 0;
    if (!bench::installed("time")) {
        state.SkipWithError("GNU time is not installed");
        return;
    }
    const TinyBlocksFolder folder;
    const std::string stem = svg ? "svg-lines" : "short-lines";
    const auto file = folder.path / (stem + ".txt");
    const std::string text = tinyLinesText(lines, svg);
    std::ofstream(file, std::ios::binary) << text;
    const std::filesystem::path tool = NIVLET_LIBRARY_TOOL;
    const auto report = folder.path / "time-report";

    std::optional<bench::ChildCost> start, imported, opened;
    for (auto _ : state) {
        const auto library = folder.path / "library";
        std::filesystem::remove_all(library);
        const std::vector<std::string> in{"--library", library.string()};
        start = bench::measuredRun(tool, {in[0], in[1], "open"}, report);
        imported = bench::measuredRun(tool, {in[0], in[1], "import", file.string()}, report);
        opened = bench::measuredRun(tool, {in[0], in[1], "read", stem}, report);
        state.SetIterationTime(imported ? imported->cpuSeconds : 0);
    }
    if (!start || !imported || !opened) {
        state.SkipWithError("a nivlet-library run failed");
        return;
    }
    const double blocks = double(lines), textBytes = double(text.size());
    const auto perBlock = [&](const bench::ChildCost& run) {
        return ((run.peakMegabytes - start->peakMegabytes) * 1024 * 1024 - textBytes) / blocks;
    };
    state.SetLabel(svg ? "<svg lines" : "short lines");
    state.counters["blocks"] = blocks;
    state.counters["start_peak_MB"] = start->peakMegabytes;
    state.counters["import_peak_MB"] = imported->peakMegabytes;
    state.counters["open_peak_MB"] = opened->peakMegabytes;
    state.counters["import_B_per_block"] = perBlock(*imported);
    state.counters["open_B_per_block"] = perBlock(*opened);
}
BENCHMARK(TinyBlocks)
    ->Args({50'000, 0})
    ->Args({500'000, 0})
    ->Args({40'000, 1})
    ->Args({400'000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

}  // namespace nivlet
