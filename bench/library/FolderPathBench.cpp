#include <benchmark/benchmark.h>

#include <string>

#include "library/Project.h"

// Naming a folder by its path ("Top / Inner / Folder") is how the reader's commands find one
// when no id is given. The project holds N folders in chains three deep; the lookup names the
// last one by its path. Its time should grow with N, as a lookup by id (the anchor: one pass
// comparing ids) does, not with N squared.

namespace {

using namespace nivlet;

Project projectOf(std::int64_t count) {
    Project project;
    project.id = UUID::random();
    project.name = "Big";
    for (std::int64_t i = 0; i < count; ++i) {
        ProjectFolder folder;
        folder.id = UUID::random();
        char name[24];  // room for any 64-bit count
        std::snprintf(name, sizeof name, "F%05lld", static_cast<long long>(i));
        folder.name = name;
        if (i % 3 != 0) folder.parentID = project.folders.back().id;
        project.folders.push_back(std::move(folder));
    }
    return project;
}

void BM_FolderByPath(benchmark::State& state) {
    const Project project = projectOf(state.range(0));
    const std::string path = project.path(project.folders.back().id);
    for (auto _ : state) benchmark::DoNotOptimize(project.foldersAt(path).size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FolderByIDAnchor(benchmark::State& state) {
    const Project project = projectOf(state.range(0));
    const UUID wanted = project.folders.back().id;
    for (auto _ : state) {
        std::size_t found = 0;
        for (const ProjectFolder& folder : project.folders) found += folder.id == wanted;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_FolderByPath)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderByIDAnchor)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
