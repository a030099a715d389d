// Markdown import beside the cmark-gfm command on the same text, and HTML import of real pages.
//
//   nivlet-bench --benchmark_filter='Import'
//
// The Markdown corpus is 20 copies of the GFM reference text (Debian's cmark-gfm package) followed by
// every Markdown file under /usr/share/doc; the HTML pages are Debian's python3-doc.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "model/HTMLImporter.h"
#include "model/MarkdownImporter.h"
#include "support/CorpusFiles.h"

namespace {

using namespace nivlet;
namespace fs = std::filesystem;

const std::string& markdownCorpus() {
    static const std::string corpus = [] {
        std::string text;
        const std::string reference = test::gfmReferenceText();
        for (int i = 0; i < 20; ++i) text += reference + "\n\n";
        std::vector<fs::path> files;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator("/usr/share/doc", error); it != fs::recursive_directory_iterator();
             it.increment(error)) {
            const fs::path& path = it->path();
            if (it->is_regular_file() && (path.extension() == ".md" || path.string().ends_with(".md.gz")))
                files.push_back(path);
        }
        std::sort(files.begin(), files.end());
        for (const auto& path : files) text += test::readDocumentation(path) + "\n\n";
        return text;
    }();
    return corpus;
}

// The corpus as a file for the command.
const std::string& corpusFile() {
    static const std::string path = [] {
        std::string name = (fs::temp_directory_path() / ("nivlet-bench-md-" + std::to_string(getpid()) + ".md")).string();
        std::ofstream(name, std::ios::binary) << markdownCorpus();
        return name;
    }();
    return path;
}

double cmarkCommandSeconds() {
    const std::string command =
        "cmark-gfm --smart -e table -e strikethrough -e tasklist '" + corpusFile() + "' > /dev/null";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void MarkdownImportCorpus(benchmark::State& state) {
    const std::string& corpus = markdownCorpus();
    double ours = 0, command = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(MarkdownImporter::blocks(corpus));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        ours += seconds;
        state.PauseTiming();
        command += cmarkCommandSeconds();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.size()));
    state.counters["MB"] = static_cast<double>(corpus.size()) / 1e6;
    state.counters["cmark_gfm_s"] = command / static_cast<double>(state.iterations());
    state.counters["ratio"] = command > 0 ? ours / command : 0;
    fs::remove(corpusFile());
}
BENCHMARK(MarkdownImportCorpus)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void HTMLImportPythonDocs(benchmark::State& state) {
    std::vector<std::string> pages;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator("/usr/share/doc/python3.11/html", error);
         it != fs::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file() && it->path().extension() == ".html") pages.push_back(test::readFile(it->path()));
    std::size_t bytes = 0;
    for (const auto& page : pages) bytes += page.size();
    for (auto _ : state)
        for (const auto& page : pages) benchmark::DoNotOptimize(HTMLImporter::blocks(page));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pages.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["pages"] = static_cast<double>(pages.size());
}
BENCHMARK(HTMLImportPythonDocs)->Unit(benchmark::kMillisecond)->Iterations(1);

// The depth guard: 100,000 nested elements, flattened before tree construction.
void HTMLImportDeepNesting(benchmark::State& state) {
    std::string page = "<body>";
    for (int i = 0; i < 100000; ++i) page += "<div>";
    page += "deep";
    for (auto _ : state) benchmark::DoNotOptimize(HTMLImporter::blocks(page));
}
BENCHMARK(HTMLImportDeepNesting)->Unit(benchmark::kMillisecond);

}  // namespace
