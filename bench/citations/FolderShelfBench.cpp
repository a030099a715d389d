#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "citations/FolderShelf.h"
#include "citations/FolderWalk.h"
#include "system/Subprocess.h"

// Linking a folder walks it, and every question's search_files call reads its text files.
// The anchors are what a person would run over the same tree: `find -type f` for the
// listing (what `git ls-files` gives of a checkout) and `grep -rFic` for the search.

namespace {

using namespace nivlet;

// A large real tree for the walk; a part of it under the shelf's 5000-file and 48 MiB
// limits for the search, so both sides read the same files.
const std::string walked = "/usr/include";
const std::string searched = "/usr/include/c++";
const std::vector<std::string> query = {"mutex", "timeout"};

std::size_t lines(const Subprocess::Output& output) {
    return static_cast<std::size_t>(std::count(output.stdout.begin(), output.stdout.end(), '\n'));
}

void BM_FolderWalk(benchmark::State& state) {
    std::size_t files = 0;
    for (auto _ : state) files = FolderWalk::of(walked, 1'000'000).files.size();
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_FolderWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FolderWalkFindAnchor(benchmark::State& state) {
    std::size_t files = 0;
    for (auto _ : state)
        files = lines(Subprocess::run("/usr/bin/find", {walked, "-type", "f"}, std::nullopt, std::nullopt, {}, 600));
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_FolderWalkFindAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

// A fresh shelf each time: the walk is part of a first search.
void BM_ShelfSearch(benchmark::State& state) {
    std::size_t passages = 0;
    for (auto _ : state) {
        FolderShelf shelf({searched});
        passages = shelf.search(query[0] + " " + query[1], 1'000'000).size();
    }
    state.counters["files"] = static_cast<double>(passages);
}
BENCHMARK(BM_ShelfSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShelfSearchGrepAnchor(benchmark::State& state) {
    const Subprocess::Environment environment = {{"LC_ALL", "C.UTF-8"}};
    std::size_t files = 0;
    for (auto _ : state)
        files = lines(Subprocess::run("/usr/bin/grep", {"-r", "-F", "-i", "-l", "-e", query[0], "-e", query[1], searched},
                                      environment, std::nullopt, {}, 600));
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_ShelfSearchGrepAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
