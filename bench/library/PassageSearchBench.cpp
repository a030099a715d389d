#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "BenchLibraries.h"
#include "library/LibraryDatabase.h"
#include "library/LibraryStore.h"
#include "library/PassageQuery.h"
#include "library/PassageWidening.h"
#include "model/PlainTextImporter.h"
#include "support/CorpusFiles.h"

// One passage search as the app runs it (parse, 32 word counts, the ranked statement, the
// matcher on every row read, widening) beside the bare FTS5 statement the search is built on,
// `MATCH … ORDER BY bm25 … LIMIT 250`, with the same match text on the same library file. The
// library: every reStructuredText source of the Python documentation (Debian's python3-doc),
// imported as plain text, indexed once per run. Each iteration runs 50 fixed queries (single
// words, prefixes, phrases, 8-word questions); p50 and p95 are over every query of every
// iteration.

namespace {

namespace fs = std::filesystem;
using namespace nivlet;

constexpr Date searchNow = 819028800;  // 2026-12-15 12:00 UTC

const char* const searchQueries[] = {
    // single words
    "json", "timedelta", "generator", "decorator", "socket", "unicode", "thread", "exception", "iterator", "pickle",
    "subprocess", "dictionary", "coroutine",
    // prefixes
    "conf", "asyn", "serial", "encod", "compil", "pars", "interp", "tok", "buff", "impo", "descr",
    // phrases
    "\"regular expression\"", "\"context manager\"", "\"keyword argument\"", "\"standard library\"",
    "\"garbage collection\"", "\"event loop\"", "\"file object\"", "\"class method\"", "\"abstract base class\"",
    "\"virtual environment\"", "\"default value\"", "\"return value\"", "\"list comprehension\"",
    // questions of about eight words
    "how do I read a file line by line", "what does the with statement do with exceptions",
    "which module parses command line options and arguments", "how to sort a list of dictionaries by key",
    "why does my thread not release the global interpreter lock",
    "how can I format dates and times as strings", "what is the difference between bytes and text strings",
    "where are the default encodings of files chosen", "how do I run a child process and read output",
    "what did I read about asyncio tasks last week", "how are floating point numbers rounded when printed",
    "which functions create temporary files safely on disk", "how does import find modules on the path",
};
static_assert(std::size(searchQueries) == 50);

struct SearchLibrary {
    fs::path folder;
    std::unique_ptr<LibraryStore> store;
    std::int64_t passages = 0;
    std::string error;
    bool kept = false;  // a library of the build folder, not of this run

    ~SearchLibrary() {
        store.reset();
        if (!folder.empty() && !kept) fs::remove_all(folder);
    }
};

void countPassages(SearchLibrary& l) {
    l.passages = l.store->withDatabase([](LibraryDatabase& database) {
        return database.connection().integerValue("SELECT count(*) FROM passages").value_or(0);
    });
}

void fill(SearchLibrary& l) {
    const auto files = test::pythonDocumentationSources();
    if (files.empty()) {
        l.error = "no Python documentation sources (install python3-doc)";
        return;
    }
    l.folder = fs::temp_directory_path() / ("nivlet-bench-search-" + std::to_string(::getpid()));
    fs::remove_all(l.folder);
    l.store = std::make_unique<LibraryStore>(l.folder / "library.sqlite", [] { return searchNow; });
    for (const auto& file : files) {
        Document document(UUID::random(), file.stem().string(), Source(Source::Kind::file), 0,
                          PlainTextImporter::blocks(test::readFile(file)));
        l.store->save(LibraryEntry(document, 0, std::nullopt, std::nullopt));
    }
    countPassages(l);
}

// About a million passages: every text of BenchLibraries.h, kept in the build folder.
void fillLarge(SearchLibrary& l) {
    const auto folder = bench::documentationLibrary("search-all", 0);
    if (!folder) {
        l.error = "no documentation texts installed";
        return;
    }
    l.folder = *folder;
    l.kept = true;
    l.store = std::make_unique<LibraryStore>(l.folder / LibraryStore::databaseName, [] { return searchNow; });
    countPassages(l);
}

// The Python library of this run (size 0) or the large one of the build folder (size 1).
SearchLibrary& searchLibrary(std::int64_t size) {
    static SearchLibrary python, large;
    static bool filled[2] = {false, false};
    SearchLibrary& l = size == 0 ? python : large;
    if (!filled[size]) {
        size == 0 ? fill(l) : fillLarge(l);
        filled[size] = true;
    }
    return l;
}

void searchReport(benchmark::State& state, std::vector<double>& seconds, const SearchLibrary& l) {
    std::sort(seconds.begin(), seconds.end());
    const auto at = [&](double share) { return seconds[static_cast<std::size_t>(share * (seconds.size() - 1))] * 1e3; };
    state.counters["p50_ms"] = at(0.5);
    state.counters["p95_ms"] = at(0.95);
    state.counters["passages"] = static_cast<double>(l.passages);
}

template <class Run>
void timeQueries(benchmark::State& state, Run run) {
    SearchLibrary& l = searchLibrary(state.range(0));
    if (!l.error.empty()) return state.SkipWithError(l.error.c_str());
    std::vector<double> seconds;
    for (auto _ : state) {
        for (const char* text : searchQueries) {
            const auto start = std::chrono::steady_clock::now();
            run(l, text);
            seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    searchReport(state, seconds, l);
}

void BM_SearchPassages(benchmark::State& state) {
    const GregorianDates calendar(Calendar{"en_GB", "UTC"}, 2);
    timeQueries(state, [&](SearchLibrary& l, const char* text) {
        const auto result = PassageSearch::searchPassages(*l.store, text, PassageSearch::Scope::library, 10, searchNow, calendar);
        benchmark::DoNotOptimize(result);
    });
}

// The anchor: the bare FTS5 statement with the same match text, on its own connection.
void BM_RawFts5Search(benchmark::State& state) {
    const GregorianDates calendar(Calendar{"en_GB", "UTC"}, 2);
    std::map<std::string_view, std::string> matchTexts;  // parsed before any timing
    for (const char* text : searchQueries)
        if (const auto query = PassageSearch::query(text, searchNow, calendar)) matchTexts[text] = query->fts;
    std::unique_ptr<SQLiteDatabase> db;
    timeQueries(state, [&](SearchLibrary& l, const char* text) {
        if (!db) db = std::make_unique<SQLiteDatabase>(l.folder / LibraryStore::databaseName, SQLiteDatabase::Access::readOnly);
        const std::string& match = matchTexts[text];
        if (match.empty()) return;
        SQLiteDatabase::Rows rows(*db,
                                  "SELECT rowid FROM passages_fts WHERE passages_fts MATCH ? "
                                  "ORDER BY bm25(passages_fts, 0.4, 1.0) LIMIT 250",
                                  {SQLiteDatabase::Value::text(match)});
        std::int64_t count = 0;
        while (rows.next()) ++count;
        benchmark::DoNotOptimize(count);
    });
}

// Argument 0: the Python library (about 60,000 passages); 1: the large one (about a million).
BENCHMARK(BM_SearchPassages)->Name("search/passages")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_RawFts5Search)->Name("search/raw-fts5")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
