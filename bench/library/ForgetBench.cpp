// Forgetting one document in a library of 10,000 documents with 5 backups, beside the
// sqlite3 command vacuuming the same six files in the same run.
//
//   nivlet-bench --benchmark_filter='forget/'
//
// forget/document  LibraryStore::forgetDocument: the erase, both full-text rebuilds, VACUUM and
//                  the log's truncation on the live library and then on each of the 5 backups
//                  (a different document each iteration)
// forget/sqlite3   the anchor: `sqlite3 FILE VACUUM` on the live library and on each backup,
//                  six processes one after another
//
// The library is built once: documents of 3 paragraphs of 40 words from a 2,000-word
// vocabulary, written in one transaction, then backed up 5 times.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "library/Forgetting.h"
#include "library/LibraryStore.h"
#include "system/Subprocess.h"

namespace {

namespace fs = std::filesystem;
using namespace nivlet;

constexpr int documentCount = 10'000;
constexpr int backupCount = 5;
const fs::path forgetSqlite3Command = "/usr/bin/sqlite3";

struct ForgetLibrary {
    fs::path folder;
    std::unique_ptr<LibraryStore> store;
    std::vector<UUID> ids;
    std::size_t next = 0;

    ~ForgetLibrary() {
        store.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

std::string word(std::mt19937& random) {
    static const char* syllables[] = {"ka", "lo", "mi", "re", "tu", "san", "ver", "dol", "pe", "quin", "ra", "th"};
    std::string text;
    const int count = 2 + static_cast<int>(random() % 3);
    for (int i = 0; i < count; ++i) text += syllables[random() % 12];
    return text;
}

void build(ForgetLibrary& l) {
    const char* base = std::getenv("NIVLET_BENCH_DIR");
    l.folder = fs::path(base != nullptr ? base : fs::temp_directory_path().string()) /
               ("nivlet-forget-bench-" + std::to_string(::getpid()));
    fs::create_directories(l.folder);
    l.store = std::make_unique<LibraryStore>(l.folder / "library.sqlite");
    std::mt19937 random(7);
    std::vector<std::string> vocabulary;
    for (int i = 0; i < 2000; ++i) vocabulary.push_back(word(random));
    l.store->withDatabase([&](LibraryDatabase& database) {
        database.write([&] {
            for (int d = 0; d < documentCount; ++d) {
                std::vector<Block> blocks;
                for (int p = 0; p < 3; ++p) {
                    std::string text;
                    for (int w = 0; w < 40; ++w) text += (w ? " " : "") + vocabulary[random() % vocabulary.size()];
                    blocks.push_back(Block("b" + std::to_string(p + 1), Block::Kind::paragraph(), {Run(text + ".")}));
                }
                Document document(UUID::random(), "Document " + std::to_string(d), Source(Source::Kind::file), 0,
                                  std::move(blocks));
                l.ids.push_back(document.id);
                database.storeEntry(LibraryEntry(std::move(document), 0, std::nullopt, std::nullopt));
            }
        });
    });
    for (int b = 0; b < backupCount; ++b) l.store->backUp();
}

ForgetLibrary& forgetLibrary() {
    static ForgetLibrary made;
    if (made.folder.empty()) build(made);
    return made;
}

void BM_ForgetDocument(benchmark::State& state) {
    ForgetLibrary& l = forgetLibrary();
    for (auto _ : state) l.store->forgetDocument(l.ids.at(l.next++));
    state.counters["backups"] = static_cast<double>(l.store->backups().list().size());
    state.counters["MB"] = static_cast<double>(fs::file_size(l.store->databasePath())) / 1e6;
}
BENCHMARK(BM_ForgetDocument)->Name("forget/document")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_Sqlite3Vacuum(benchmark::State& state) {
    if (::access(forgetSqlite3Command.c_str(), X_OK) != 0) return state.SkipWithError("no sqlite3 command (apt install sqlite3)");
    ForgetLibrary& l = forgetLibrary();
    std::vector<fs::path> files{l.store->databasePath()};
    for (const auto& backup : l.store->backups().list()) files.push_back(backup.path);
    // The store's connection would hold the live file's log open; the command works alone.
    l.store.reset();
    for (auto _ : state) {
        for (const auto& file : files) {
            const auto output = Subprocess::run(forgetSqlite3Command, {"-batch", file.string(), "VACUUM"}, std::nullopt,
                                                std::nullopt, {}, 600);
            if (output.status != 0) return state.SkipWithError("sqlite3 VACUUM failed");
        }
    }
    l.store = std::make_unique<LibraryStore>(l.folder / "library.sqlite");
    state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(BM_Sqlite3Vacuum)->Name("forget/sqlite3")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
