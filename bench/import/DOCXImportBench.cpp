// DOCX import of the real Word documents in tests/fixtures/docx (written by pandoc,
// LibreOffice and python-docx) beside `pandoc -t plain` on the same files, in the same run.
// Both read every file once per iteration; `ratio_pandoc` is our wall time over pandoc's,
// `cpu_ratio_pandoc` our CPU time over its. pandoc's time includes starting the program once
// per file, as a reader converting a file would, so it is no measure of the reading itself:
// the floor beside it is the least any reader does, in this process with the libraries ours
// uses (libzip, pugixml): open the package from its bytes, inflate `word/document.xml` and
// parse it into a tree (`ratio_floor`, `cpu_ratio_floor`: ours over the floor).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>
#include <zip.h>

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

// The floor's work on one package; false when it could not be done.
bool parsedMainPart(const std::string& package) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(package.data(), package.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        if (source) zip_source_free(source);
        return false;
    }
    bool parsed = false;
    zip_stat_t stat;
    zip_file_t* part = zip_stat(archive, "word/document.xml", 0, &stat) == 0 ? zip_fopen(archive, "word/document.xml", 0)
                                                                             : nullptr;
    if (part) {
        std::string xml(stat.size, '\0');
        if (zip_fread(part, xml.data(), stat.size) == static_cast<zip_int64_t>(stat.size)) {
            pugi::xml_document tree;
            parsed = tree.load_buffer_inplace(xml.data(), xml.size()) && tree.document_element();
        }
        zip_fclose(part);
    }
    zip_close(archive);
    return parsed;
}

void DOCXImport(benchmark::State& state) {
    if (!bench::installed("pandoc")) {
        state.SkipWithError("pandoc is not installed (scripts/install-deps)");
        return;
    }
    bench::Timing ours, anchor, floor;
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
        const bench::Stopwatch floorWatch;
        for (const auto& file : realFiles())
            if (!parsedMainPart(test::readFile(file))) state.SkipWithError("the floor could not read a package");
        floor += floorWatch.elapsed();
        state.ResumeTiming();
    }
    const double iterations = double(state.iterations());
    state.counters["files"] = double(realFiles().size());
    state.counters["blocks"] = double(blocks) / iterations;
    state.counters["MB_per_s"] = double(bytes) / ours.wall / 1e6;
    state.counters["floor_MB_per_s"] = double(bytes) / floor.wall / 1e6;
    bench::setRatios(state, "floor", ours, floor);
    if (anchorRan) {
        state.counters["pandoc_MB_per_s"] = double(bytes) / anchor.wall / 1e6;
        bench::setRatios(state, "pandoc", ours, anchor);
    }
    state.counters["peak_MB"] = bench::peakMegabytes();
}
BENCHMARK(DOCXImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace nivlet
