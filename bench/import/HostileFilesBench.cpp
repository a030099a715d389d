// Tiny hostile files and what their import holds at its peak: each file imported by
// `nivlet-library import` into a new library under GNU time, whose peak covers the reader
// process the import starts. Beside them the anchors: a page of plain text, and plain prose of
// the same sizes as the Markdown of tiny tokens.
//
//   nivlet-bench --benchmark_filter='HostileFile'
//
// Files: a PDF whose outline items loop (about 1 KB; qpdf's outline helper followed the loop
// without end), a page of two million saves ("q") without their restores, Flate-compressed
// (about 4.5 KB; poppler held a graphics state for each), and Markdown of `*a* ` tokens at 1 MB
// and 10 MB (the Markdown parser's tree holds a few hundred bytes per token). `peak_MB` is the
// import's peak, `status` the command's exit status (1 when the file was refused), and the label
// says what the import did.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "AnchorCommands.h"
#include "import/HandWrittenPdf.h"
#include "support/RepeatedText.h"

namespace nivlet {

namespace {

struct HostileFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("nivlet-hostile-files-" + std::to_string(::getpid()));
    HostileFolder() { std::filesystem::create_directories(path); }
    ~HostileFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

std::string flateEncoded(const std::string& bytes) {
    uLongf size = compressBound(uLong(bytes.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
              uLong(bytes.size()), Z_BEST_COMPRESSION);
    out.resize(size);
    return out;
}

enum class HostileKind { loopingOutline, saveFlood, plainPage, tinyTokens, prose };

// The file of that kind (`megabytes` for the texts) and its name.
std::pair<std::string, std::string> hostileFile(HostileKind kind, std::size_t megabytes) {
    const std::size_t size = megabytes << 20;
    switch (kind) {
        case HostileKind::loopingOutline: return {"looping-outline.pdf", testing::loopingOutlinePdf(false)};
        case HostileKind::saveFlood:
            return {"save-flood.pdf",
                    testing::onePagePdf(flateEncoded(testing::saveFloodContent(2'000'000)), "/Filter /FlateDecode")};
        case HostileKind::plainPage:
            return {"plain-page.pdf", testing::onePagePdf("BT /F1 12 Tf 72 700 Td (One plain line of text.) Tj ET")};
        case HostileKind::tinyTokens:
            return {"tiny-tokens-" + std::to_string(megabytes) + "MB.md", test::filledTo("*a* ", size)};
        case HostileKind::prose:
            return {"prose-" + std::to_string(megabytes) + "MB.md",
                    test::filledTo("The keeper of the light wrote down every tide in a book of grey pages.\n\n", size)};
    }
    return {};
}

void HostileFile(benchmark::State& state) {
    const auto kind = static_cast<HostileKind>(state.range(0));
    if (!bench::installed("time")) {
        state.SkipWithError("GNU time is not installed");
        return;
    }
    const HostileFolder folder;
    const auto [name, bytes] = hostileFile(kind, std::size_t(state.range(1)));
    const auto file = folder.path / name;
    std::ofstream(file, std::ios::binary) << bytes;
    const std::filesystem::path tool = NIVLET_LIBRARY_TOOL;

    std::optional<bench::ChildCost> run;
    for (auto _ : state) {
        const auto library = folder.path / "library";
        std::filesystem::remove_all(library);
        run = bench::measuredOutcome(tool, {"--library", library.string(), "import", file.string()},
                                     folder.path / "time-report");
        state.SetIterationTime(run ? run->cpuSeconds : 0);
    }
    if (!run) {
        state.SkipWithError("nivlet-library could not be run");
        return;
    }
    const std::string& out = run->standardOutput;
    state.SetLabel(name + ": " + out.substr(0, out.find('\n')));
    state.counters["file_KB"] = double(bytes.size()) / 1024;
    state.counters["peak_MB"] = run->peakMegabytes;
    state.counters["status"] = run->status;
}
BENCHMARK(HostileFile)
    ->Args({int(HostileKind::plainPage), 0})
    ->Args({int(HostileKind::loopingOutline), 0})
    ->Args({int(HostileKind::saveFlood), 0})
    ->Args({int(HostileKind::prose), 1})
    ->Args({int(HostileKind::tinyTokens), 1})
    ->Args({int(HostileKind::prose), 10})
    ->Args({int(HostileKind::tinyTokens), 10})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

}  // namespace nivlet
