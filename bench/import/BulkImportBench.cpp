// Importing a folder through the queue beside the same files read by the importers alone,
// so that the queue's own cost shows:
//
//   nivlet-bench --benchmark_filter='FolderImport'
//
// The folder holds 300 Markdown and text files from /usr/share/doc (the first in path order,
// at most 256 KiB each). Four steps on the same files in the same run:
//   Importer       the Markdown/plain-text importer alone on the bytes (read and blocks);
//   Dispatcher     Importer::document on each file (read once, decode, record, blocks, title);
//   Save           the dispatcher's documents saved into a new library, one transaction each;
//   BulkImport     enqueue the folder and run the queue into a new library (all of the above
//                  plus the queue's rows, the watchdog thread and the duplicate lookup).
// BulkImport − Dispatcher − Save is what the queue itself costs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "import/BulkImport.h"
#include "import/Importer.h"
#include "library/LibraryStore.h"
#include "model/PlainTextImporter.h"

namespace {

using namespace nivlet;
namespace fs = std::filesystem;

constexpr std::size_t fileCount = 300;

// A folder of this process under the temporary folder, removed when the object goes.
struct BulkScratch {
    explicit BulkScratch(const std::string& name)
        : path(fs::temp_directory_path() / ("nivlet-bench-" + name + "-" + std::to_string(::getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~BulkScratch() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

// The first Markdown and text files under /usr/share/doc in path order, at most 256 KiB each.
std::vector<fs::path> chosenFiles() {
    std::vector<fs::path> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator("/usr/share/doc", error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const fs::path& path = it->path();
        if (!it->is_regular_file(error) || it->file_size(error) > 256 * 1024) continue;
        if (path.extension() == ".md" || path.extension() == ".txt") found.push_back(path);
    }
    std::sort(found.begin(), found.end());
    found.resize(std::min(found.size(), fileCount));
    return found;
}

// The folder of those files, copied once per process.
const BulkScratch& bulkCorpus() {
    static const BulkScratch folder("folder");
    static const bool filled = [] {
        const auto found = chosenFiles();
        for (std::size_t i = 0; i < found.size(); ++i) {
            fs::copy_file(found[i], folder.path / (std::to_string(i) + "-" + found[i].filename().string()));
        }
        return true;
    }();
    (void)filled;
    return folder;
}

std::vector<fs::path> bulkCorpusFiles() { return BulkImport::files({bulkCorpus().path}); }

std::int64_t corpusBytes() {
    std::int64_t bytes = 0;
    for (const auto& file : bulkCorpusFiles()) bytes += static_cast<std::int64_t>(fs::file_size(file));
    return bytes;
}

void bulkReport(benchmark::State& state) {
    state.counters["files"] = static_cast<double>(bulkCorpusFiles().size());
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(bulkCorpusFiles().size()),
                                                   benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(state.iterations() * corpusBytes());
}

void FolderImport_Importer(benchmark::State& state) {
    const auto files = bulkCorpusFiles();
    for (auto _ : state) {
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            benchmark::DoNotOptimize(PlainTextImporter::blocks(bytes.str()));
        }
    }
    bulkReport(state);
}

std::vector<Document> dispatched(const std::vector<fs::path>& files) {
    std::vector<Document> documents;
    for (const auto& file : files) {
        try {
            documents.push_back(Importer::document(file, false));
        } catch (const ImportError&) {
        }
    }
    return documents;
}

void FolderImport_Dispatcher(benchmark::State& state) {
    const auto files = bulkCorpusFiles();
    for (auto _ : state) benchmark::DoNotOptimize(dispatched(files));
    bulkReport(state);
}

// Times `work(store)` on a new library each iteration; making and removing it is not timed.
template <class Work>
void inNewLibrary(benchmark::State& state, Work work) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            const BulkScratch library("library");
            LibraryStore store(library.path / "library.sqlite");
            store.open();
            state.ResumeTiming();
            work(store);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    bulkReport(state);
}

void FolderImport_Save(benchmark::State& state) {
    const auto documents = dispatched(bulkCorpusFiles());
    inNewLibrary(state, [&](LibraryStore& store) {
        for (const auto& document : documents) store.save(LibraryEntry(document, 0, std::nullopt, std::nullopt));
    });
}

void FolderImport_BulkImport(benchmark::State& state) {
    std::size_t imported = 0;
    inNewLibrary(state, [&](LibraryStore& store) {
        store.enqueueImports(BulkImport::files({bulkCorpus().path}), systemNow());
        imported = 0;
        BulkImport::run(store, BulkImport::fileTimeout, [] { return false; },
                        [&](const ImportItem& item) { imported += item.state == ImportItem::State::imported; });
    });
    state.counters["imported"] = static_cast<double>(imported);
}

BENCHMARK(FolderImport_Importer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(FolderImport_Dispatcher)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(FolderImport_Save)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(FolderImport_BulkImport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
