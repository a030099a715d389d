// What one command pays to open and close a library for a read: `nivlet-library search` of a
// word no passage holds, a process of its own as the reader runs it, on libraries of 100 and
// 1,000 documents (ten times apart, to show growth). Beside it, the same program started
// without opening any library (`nivlet-library help`: the process's own start, its shared
// libraries loaded), and the `sqlite3` command running the bare ranked statement of the search
// on the same file. Counters are CPU milliseconds of one run (the child's, from getrusage),
// medians over the iterations; `open_close_ms` is the search's CPU beyond the process's start.
//
// The libraries hold real text (BenchLibraries.h), built once and kept in the build folder.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "BenchLibraries.h"
#include "system/Subprocess.h"

namespace {

namespace fs = std::filesystem;
using namespace nivlet;

const char* const absentWord = "zqxjvwkbrf";

double childCpuMilliseconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](timeval t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The CPU milliseconds of one run of the program; nothing when it failed.
std::optional<double> cpuOfRun(const fs::path& program, const std::vector<std::string>& arguments) {
    const double before = childCpuMilliseconds();
    if (Subprocess::run(program, arguments, std::nullopt, std::nullopt, {}, 600).status != 0) return std::nullopt;
    return childCpuMilliseconds() - before;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_OpenAndCloseForARead(benchmark::State& state) {
    const auto documents = static_cast<std::size_t>(state.range(0));
    const auto folder = bench::documentationLibrary("open-" + std::to_string(documents), documents);
    if (!folder) return state.SkipWithError("not enough documentation text installed (python3-doc)");
    const fs::path tool = NIVLET_LIBRARY_TOOL;
    const std::string database = (*folder / LibraryStore::databaseName).string();
    const std::string bare = std::string("SELECT rowid FROM passages_fts WHERE passages_fts MATCH '") + absentWord +
                             "' ORDER BY bm25(passages_fts, 0.4, 1.0) LIMIT 250";
    // The first search after the library was built analyses it once; the runs measure the
    // searches after that.
    if (!cpuOfRun(tool, {"--library", folder->string(), "search", absentWord}))
        return state.SkipWithError("nivlet-library search failed");
    std::vector<double> search, start, sqlite;
    for (auto _ : state) {
        const auto ours = cpuOfRun(tool, {"--library", folder->string(), "search", absentWord});
        const auto bareStart = cpuOfRun(tool, {"help"});
        const auto anchor = cpuOfRun("/usr/bin/sqlite3", {database, bare});
        if (!ours || !bareStart || !anchor) return state.SkipWithError("a command failed");
        search.push_back(*ours);
        start.push_back(*bareStart);
        sqlite.push_back(*anchor);
    }
    state.counters["search_ms"] = median(search);
    state.counters["start_ms"] = median(start);
    state.counters["open_close_ms"] = median(search) - median(start);
    state.counters["sqlite3_ms"] = median(sqlite);
}
BENCHMARK(BM_OpenAndCloseForARead)
    ->Name("library/open-close-read")
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

}  // namespace
