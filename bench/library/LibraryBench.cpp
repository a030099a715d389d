// The library store beside raw SQLite: opening and migrating an empty library, and a dated
// backup of a library of a few hundred MB beside the sqlite3 command's own VACUUM INTO.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "library/LibraryBackups.h"
#include "library/LibraryDatabase.h"
#include "library/SQLiteDatabase.h"
#include "system/Subprocess.h"

namespace {

namespace fs = std::filesystem;
using namespace nivlet;

// One scratch folder per run (NIVLET_BENCH_DIR or the temporary folder), removed at exit.
struct ScratchRoot {
    fs::path path;
    ~ScratchRoot() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

fs::path libraryScratch(const std::string& name) {
    static const ScratchRoot root{[] {
        const char* base = std::getenv("NIVLET_BENCH_DIR");
        return fs::path(base != nullptr ? base : fs::temp_directory_path().string()) /
               ("nivlet-library-bench-" + std::to_string(::getpid()));
    }()};
    fs::path folder = root.path / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Ours: create the folder, open, set the options and run the 29 steps in 29 transactions.
void BM_OpenAndMigrateEmptyLibrary(benchmark::State& state) {
    const fs::path folder = libraryScratch("migrate");
    int n = 0;
    for (auto _ : state) {
        const fs::path path = folder / std::to_string(n++) / "library.sqlite";
        LibraryDatabase library(path);
        benchmark::DoNotOptimize(library.isMigrated());
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_OpenAndMigrateEmptyLibrary)->Unit(benchmark::kMillisecond);

// Anchor: the final schema made at once in one transaction on a raw connection, from the SQL
// text SQLite keeps for a migrated library.
void BM_CreateFinalSchemaDirectly(benchmark::State& state) {
    const fs::path folder = libraryScratch("schema");
    std::string schema;
    {
        LibraryDatabase library(folder / "model" / "library.sqlite");
        SQLiteDatabase::Rows rows(library.connection(),
                                  "SELECT sql FROM sqlite_schema WHERE sql IS NOT NULL AND name NOT LIKE '%_fts_%' "
                                  "ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 ELSE 2 END, rowid");
        while (rows.next()) schema += *rows.text(0) + ";\n";
    }
    int n = 0;
    for (auto _ : state) {
        const fs::path path = folder / (std::to_string(n++) + ".sqlite");
        SQLiteDatabase db(path);
        db.execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON;");
        db.execute("BEGIN IMMEDIATE;\n" + schema + "PRAGMA user_version = 29;\nCOMMIT;");
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_CreateFinalSchemaDirectly)->Unit(benchmark::kMillisecond);

// A library holding `megabytes` of document bodies (incompressible, as compressed bodies are).
fs::path bigLibrary(std::int64_t megabytes) {
    static fs::path made;
    static std::int64_t madeSize = 0;
    if (madeSize == megabytes) return made;
    const fs::path folder = libraryScratch("big");
    made = folder / "library.sqlite";
    madeSize = megabytes;
    LibraryDatabase library(made);
    auto& db = library.connection();
    std::mt19937_64 random(42);
    Bytes body(256 * 1024);
    library.write([&] {
        for (std::int64_t i = 0; i < megabytes * 4; ++i) {
            for (std::size_t j = 0; j < body.size(); j += 8) {
                const std::uint64_t r = random();
                std::memcpy(body.data() + j, &r, 8);
            }
            db.run("INSERT INTO documents (id, title, source_kind, created_at, word_count, token_count, blocks_hash) "
                   "VALUES (?, ?, 'file', 0, 0, 0, '')",
                   {SQLiteDatabase::Value::text(std::to_string(i)), SQLiteDatabase::Value::text("Document")});
            db.run("INSERT INTO document_bodies (document_key, encoding, data) VALUES (?, 1, ?)",
                   {SQLiteDatabase::Value::integer(db.lastInsertRowID()), SQLiteDatabase::Value::blob(body)});
        }
    });
    return made;
}

// Ours: VACUUM INTO a private temporary file, the read-only check, the dated rename and pruning.
void BM_BackUpLibrary(benchmark::State& state) {
    const fs::path path = bigLibrary(state.range(0));
    SQLiteDatabase db(path);
    const LibraryBackups backups(path);
    for (auto _ : state) {
        const auto backup = backups.backUp(db, 29);
        state.PauseTiming();
        fs::remove(backup.path);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(fs::file_size(path)));
}
BENCHMARK(BM_BackUpLibrary)->Arg(256)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Anchor: the sqlite3 command doing the same VACUUM INTO on the same file.
void BM_Sqlite3CommandVacuumInto(benchmark::State& state) {
    const fs::path path = bigLibrary(state.range(0));
    const fs::path target = path.parent_path() / "anchor.sqlite";
    for (auto _ : state) {
        const auto output = Subprocess::run("/usr/bin/sqlite3", {path.string(), "VACUUM INTO '" + target.string() + "'"},
                                            std::nullopt, std::nullopt, {}, 600);
        if (output.status != 0) state.SkipWithError("the sqlite3 command failed");
        state.PauseTiming();
        fs::remove(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(fs::file_size(path)));
}
BENCHMARK(BM_Sqlite3CommandVacuumInto)->Arg(256)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
