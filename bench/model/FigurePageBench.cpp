// Building a figure page without scripts (the fragment parsed with gumbo and written again) beside
// libxml2's HTML parser reading the same fragment (`xmllint --html --noout`, Debian's
// libxml2-utils), on fragments of 6,000, 60,000 and 600,000 characters (the most a figure may
// be): SVG figures of labelled shapes, and the start of a real page of Debian's python3-doc.
//
//   nivlet-bench --benchmark_filter='FigurePage'
//
// `xmllint_ms` is the outside parser's whole run, `xmllint_start_ms` the same program on an empty
// file (its start and exit), so the parse alone is the difference.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "model/FigurePage.h"
#include "system/Subprocess.h"

namespace {

using namespace nivlet;
namespace fs = std::filesystem;

constexpr std::size_t sizes[] = {6'000, 60'000, 600'000};

// Labelled shapes, with the event attributes and scripts a model may write, up to `size` characters.
std::string svgFigure(std::size_t size) {
    std::string out = "<svg viewBox=\"0 0 420 1200\" xmlns=\"http://www.w3.org/2000/svg\">";
    for (int i = 0; out.size() + 200 < size; ++i) {
        const std::string n = std::to_string(i);
        out += "<g data-cite=\"s" + n + "\" onclick=\"x()\"><rect x=\"" + n + "\" y=\"4\" width=\"40\" height=\"20\" "
               "fill=\"var(--gold-soft)\" stroke=\"var(--gold)\"/><text x=\"4\" y=\"16\">Label &amp; " + n +
               "</text></g>";
        if (i % 50 == 0) out += "<script>draw(" + n + ")</script>";
    }
    return out + "</svg>";
}

std::string pythonPage(std::size_t size) {
    const fs::path file = "/usr/share/doc/python3/html/library/stdtypes.html";
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string page = text.str();
    const std::size_t body = page.find("<body");
    page = body == std::string::npos ? page : page.substr(page.find('>', body) + 1);
    while (!page.empty() && page.size() < size) page += page;
    return page.substr(0, size);
}

double xmllintMilliseconds(const fs::path& file) {
    const auto start = std::chrono::steady_clock::now();
    Subprocess::run("/usr/bin/xmllint", {"--html", "--noout", "--nowarning", "--recover", file.string()}, std::nullopt,
                    std::nullopt, {}, 60);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void FigurePageWithoutScripts(benchmark::State& state) {
    const std::size_t size = sizes[state.range(1)];
    const std::string fragment = state.range(0) == 0 ? svgFigure(size) : pythonPage(size);
    if (fragment.empty()) {
        state.SkipWithError("python3-doc is not installed");
        return;
    }
    const fs::path folder = fs::temp_directory_path() / ("nivlet-figure-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "fragment.html", std::ios::binary) << fragment;
    std::ofstream(folder / "empty.html", std::ios::binary) << "";

    double xmllint = 0, started = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::string page = FigurePage::document(fragment, {{"ink", "#111"}}, "", false, true, false, false);
        benchmark::DoNotOptimize(page);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        xmllint += xmllintMilliseconds(folder / "fragment.html");
        started += xmllintMilliseconds(folder / "empty.html");
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["chars"] = static_cast<double>(fragment.size());
    state.counters["xmllint_ms"] = xmllint / runs;
    state.counters["xmllint_start_ms"] = started / runs;
    fs::remove_all(folder);
}
BENCHMARK(FigurePageWithoutScripts)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->ArgNames({"python", "size"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

}  // namespace
