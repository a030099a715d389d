// Saving and loading real documents through the library store, and searching them beside the
// sqlite3 command running the same FTS5 query on the same database.
//
//   nivlet-bench --benchmark_filter='documents/'
//
// Corpus: the Markdown and text files of Debian's documentation folder (/usr/share/doc: *.md,
// *.markdown, *.txt, README*, NEWS*, changelog*, each also gzipped), Markdown through the
// Markdown importer and the rest through the plain-text importer, documents built once before
// timing. MB/s counts the documents' JSON bytes (what a body holds before compression).
//
// documents/save     every document saved new, in full: body, full-text row, passages, filing
// documents/body     the body alone (JSON, LZFSE, block counts, block hash): a save's share
//                    before SQLite
// documents/progress every document saved again with a new place only (the row alone)
// documents/load     every document loaded back (body decoded, checked against its id)
// documents/raw-save the anchor of a full save: the same stored body, full-text row and
//                    passage rows written with SQLite's C API into tables of the same shape,
//                    one transaction per document, bodies, texts and passages made before timing
// documents/raw-load the anchor of a load: each stored body read with the C API, decompressed
//                    and parsed by nlohmann::json alone (no document built)
// documents/search   a fixed set of queries through LibraryStore::search
// documents/sqlite3  the same MATCH statements, same expressions, run by the sqlite3 command on
//                    the same file in one process (its start-up counted once per iteration)

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "library/DocumentBody.h"
#include "library/LibrarySearch.h"
#include "library/LibraryStore.h"
#include "library/PassagePieces.h"
#include "model/MarkdownImporter.h"
#include "model/PlainTextImporter.h"
#include "platform/Lzfse.h"
#include "platform/Text.h"
#include "support/CorpusFiles.h"
#include "system/Subprocess.h"

namespace {

namespace fs = std::filesystem;
using namespace nivlet;

constexpr std::uintmax_t maxFileBytes = std::uintmax_t{4} << 20;
const fs::path saveSqlite3Command = "/usr/bin/sqlite3";

// What the reader might type: single words, prefixes, phrases and several words at once.
const std::vector<std::string> saveQueries{
    "license", "python", "install", "configuration", "error", "security", "kernel", "memory", "thread",
    "socket", "unicode", "debian", "compiler", "library", "network", "password", "manual", "option",
    "format", "database", "regular expression", "file system", "bug fixes", "\"new upstream release\"",
    "\"the following\"", "conf", "mod", "pack", "doc", "bui", "a", "version 2", "GNU General Public License",
    "copyright holders", "see also", "command line", "café", "utf-8", "x86_64", "README",
};

struct SaveCorpus {
    std::vector<Document> documents;
    std::int64_t jsonBytes = 0;
    std::int64_t sourceBytes = 0;
    std::string error;
};

const SaveCorpus& saveCorpus() {
    static const SaveCorpus made = [] {
        SaveCorpus c;
        const fs::path root = "/usr/share/doc";
        std::vector<fs::path> files;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
             it.increment(error)) {
            if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
            std::string name = it->path().filename().string();
            if (name.ends_with(".gz")) name.resize(name.size() - 3);
            const bool wanted = name.ends_with(".md") || name.ends_with(".markdown") || name.ends_with(".txt") ||
                                name.starts_with("README") || name.starts_with("NEWS") ||
                                name.starts_with("changelog");
            if (wanted && it->file_size(error) <= maxFileBytes) files.push_back(it->path());
        }
        std::sort(files.begin(), files.end());
        for (const auto& path : files) {
            const bool gzipped = path.extension() == ".gz";
            const std::string text = test::readDocumentation(path);
            if (text.empty() || text.size() > maxFileBytes || text.find('\0') != std::string::npos) continue;
            const fs::path named = gzipped ? path.stem() : path;
            const std::string ext = named.extension().string();
            const bool markdown = ext == ".md" || ext == ".markdown";
            Document document(UUID::random(), path.parent_path().filename().string() + "/" + named.filename().string(),
                              Source(Source::Kind::file, std::nullopt, "file://" + path.string()), 0,
                              markdown ? MarkdownImporter::blocks(text) : PlainTextImporter::blocks(text));
            if (document.blocks.empty()) continue;
            c.sourceBytes += static_cast<std::int64_t>(text.size());
            c.jsonBytes += static_cast<std::int64_t>(document.encoded().size());
            c.documents.push_back(std::move(document));
        }
        if (c.documents.empty()) c.error = "no Markdown or text files under /usr/share/doc";
        return c;
    }();
    return made;
}

fs::path benchFolder(const std::string& name) {
    return fs::temp_directory_path() / ("nivlet-bench-" + name + "-" + std::to_string(::getpid()));
}

// One library with the whole corpus saved, made on first use and kept for the run.
struct SavedLibrary {
    fs::path folder = benchFolder("documents");
    std::unique_ptr<LibraryStore> store;
    SavedLibrary() {
        fs::remove_all(folder);
        store = std::make_unique<LibraryStore>(folder / "library.sqlite");
        // Every document stays known, so that documents/progress measures the row-only
        // save and not the full writes of documents the bounded cache let go.
        store->withDatabase([](LibraryDatabase& database) { database.knownBudget = SIZE_MAX; });
        for (const Document& d : saveCorpus().documents) store->save(LibraryEntry(d, 0, std::nullopt, std::nullopt));
    }
    ~SavedLibrary() {
        store.reset();
        fs::remove_all(folder);
    }
};

SavedLibrary& savedLibrary() {
    static SavedLibrary library;
    return library;
}

void saveReport(benchmark::State& state, const SaveCorpus& c) {
    state.SetBytesProcessed(state.iterations() * c.jsonBytes);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(c.documents.size()));
    state.counters["documents"] = static_cast<double>(c.documents.size());
    state.counters["MB"] = static_cast<double>(c.jsonBytes) / 1e6;
    state.counters["sourceMB"] = static_cast<double>(c.sourceBytes) / 1e6;
}

void BM_Save(benchmark::State& state) {
    const SaveCorpus& c = saveCorpus();
    if (!c.error.empty()) return state.SkipWithError(c.error.c_str());
    const fs::path folder = benchFolder("save");
    // The entries are made before timing, as raw-save's rows are: copying a document into its
    // entry is the caller's work, not the store's.
    std::vector<LibraryEntry> entries;
    entries.reserve(c.documents.size());
    for (const Document& d : c.documents) entries.emplace_back(d, 0, std::nullopt, std::nullopt);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder);
        auto store = std::make_unique<LibraryStore>(folder / "library.sqlite");
        store->open();
        state.ResumeTiming();
        for (const LibraryEntry& entry : entries) store->save(entry);
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    fs::remove_all(folder);
    saveReport(state, c);
}

// The part of a full save done before SQLite: JSON, LZFSE, block counts and block hash.
void BM_Body(benchmark::State& state) {
    const SaveCorpus& c = saveCorpus();
    if (!c.error.empty()) return state.SkipWithError(c.error.c_str());
    for (auto _ : state) {
        for (const Document& d : c.documents) {
            DocumentBody body(d);
            benchmark::DoNotOptimize(body.data.data());
        }
    }
    saveReport(state, c);
}

void BM_Progress(benchmark::State& state) {
    const SaveCorpus& c = saveCorpus();
    if (!c.error.empty()) return state.SkipWithError(c.error.c_str());
    LibraryStore& store = *savedLibrary().store;
    std::vector<LibraryEntry> entries;
    for (const Document& d : c.documents) entries.emplace_back(d, 0, std::nullopt, std::nullopt);
    for (auto _ : state) {
        for (auto& entry : entries) {
            entry.position += 7;
            store.save(entry);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(c.documents.size()));
    state.counters["documents"] = static_cast<double>(c.documents.size());
}

void BM_Load(benchmark::State& state) {
    const SaveCorpus& c = saveCorpus();
    if (!c.error.empty()) return state.SkipWithError(c.error.c_str());
    // A store of its own on the saved file that remembers no document, so that each load reads,
    // decompresses and decodes its body as raw-load does: the shared store remembers every document
    // it saved and would hand them back from memory.
    LibraryStore store(savedLibrary().folder / "library.sqlite");
    store.withDatabase([](LibraryDatabase& database) { database.knownBudget = 0; });
    for (auto _ : state) {
        for (const Document& d : c.documents) {
            auto entry = store.loadEntry(d.id);
            if (!entry) return state.SkipWithError("a saved document did not load");
            benchmark::DoNotOptimize(entry);
        }
    }
    saveReport(state, c);
}

// A statement of the raw anchors; every failure ends the benchmark run loudly.
struct Statement {
    sqlite3_stmt* handle = nullptr;
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &handle, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(handle); }
    void text(int i, const std::string& t) { sqlite3_bind_text(handle, i, t.data(), static_cast<int>(t.size()), SQLITE_STATIC); }
    void run() {
        if (sqlite3_step(handle) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(handle)));
        sqlite3_reset(handle);
    }
};

void execute(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
}

void BM_RawSave(benchmark::State& state) {
    const SaveCorpus& c = saveCorpus();
    if (!c.error.empty()) return state.SkipWithError(c.error.c_str());
    struct Prepared {
        Bytes body;
        std::string title, text;
        std::vector<PassagePiece> passages;
    };
    std::vector<Prepared> prepared;
    for (const Document& d : c.documents)
        prepared.push_back({DocumentBody(d).data, Text::nfc(d.title), Text::nfc(searchText(d)), passagePieces(d)});
    const fs::path folder = benchFolder("raw-save");
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder);
        fs::create_directories(folder);
        sqlite3* db = nullptr;
        sqlite3_open((folder / "raw.sqlite").c_str(), &db);
        execute(db,
                "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                "CREATE TABLE bodies (key INTEGER PRIMARY KEY, data BLOB);"
                "CREATE VIRTUAL TABLE texts USING fts5(title, body, tokenize = 'unicode61 remove_diacritics 2');"
                "CREATE VIRTUAL TABLE passages USING fts5(context, text, tokenize = 'porter unicode61 remove_diacritics 2');");
        state.ResumeTiming();
        {
            Statement body(db, "INSERT INTO bodies (data) VALUES (?)");
            Statement text(db, "INSERT INTO texts (rowid, title, body) VALUES (last_insert_rowid(), ?, ?)");
            Statement passage(db, "INSERT INTO passages (context, text) VALUES (?, ?)");
            for (const Prepared& p : prepared) {
                execute(db, "BEGIN IMMEDIATE");
                sqlite3_bind_blob(body.handle, 1, p.body.data(), static_cast<int>(p.body.size()), SQLITE_STATIC);
                body.run();
                text.text(1, p.title);
                text.text(2, p.text);
                text.run();
                for (const PassagePiece& piece : p.passages) {
                    passage.text(1, p.title);
                    passage.text(2, piece.text);
                    passage.run();
                }
                execute(db, "COMMIT");
            }
        }
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    fs::remove_all(folder);
    saveReport(state, c);
}

void BM_RawLoad(benchmark::State& state) {
    const SaveCorpus& c = saveCorpus();
    if (!c.error.empty()) return state.SkipWithError(c.error.c_str());
    const fs::path file = savedLibrary().folder / "library.sqlite";
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    {
        Statement read(db,
                       "SELECT b.encoding, b.data FROM document_bodies b JOIN documents d ON d.key = b.document_key "
                       "WHERE d.id = ?");
        std::vector<std::string> ids;
        for (const Document& d : c.documents) ids.push_back(d.id.string());
        for (auto _ : state) {
            for (const std::string& id : ids) {
                read.text(1, id);
                if (sqlite3_step(read.handle) != SQLITE_ROW) return state.SkipWithError("a saved body is missing");
                const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(read.handle, 1));
                const std::span<const std::uint8_t> blob(data, static_cast<std::size_t>(sqlite3_column_bytes(read.handle, 1)));
                const Bytes json = sqlite3_column_int(read.handle, 0) == 1 ? Lzfse::decode(blob) : Bytes(blob.begin(), blob.end());
                benchmark::DoNotOptimize(nlohmann::json::parse(json.begin(), json.end()));
                sqlite3_reset(read.handle);
            }
        }
    }
    sqlite3_close(db);
    saveReport(state, c);
}

std::vector<UUID> searchAll(LibraryStore& store, std::size_t& hits) {
    std::vector<UUID> last;
    hits = 0;
    for (const auto& query : saveQueries) {
        last = store.search(query);
        hits += last.size();
    }
    return last;
}

void BM_Search(benchmark::State& state) {
    const SaveCorpus& c = saveCorpus();
    if (!c.error.empty()) return state.SkipWithError(c.error.c_str());
    LibraryStore& store = *savedLibrary().store;
    std::size_t hits = 0;
    for (auto _ : state) benchmark::DoNotOptimize(searchAll(store, hits));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(saveQueries.size()));
    state.counters["queries"] = static_cast<double>(saveQueries.size());
    state.counters["hits"] = static_cast<double>(hits);
}

// The same statement for the sqlite3 command, the expression written as an SQL string.
std::string script() {
    std::string out = ".output /dev/null\n";
    for (const auto& query : saveQueries) {
        const auto expression = LibrarySearch::matchText(query);
        if (!expression) continue;
        std::string quoted = "'";
        for (char ch : *expression) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
        quoted += "'";
        out += "SELECT documents.id FROM documents_fts JOIN documents ON documents.key = documents_fts.rowid "
               "WHERE documents_fts MATCH " + quoted + " ORDER BY bm25(documents_fts, 10.0, 1.0), documents.id;\n";
    }
    return out;
}

void BM_Sqlite3(benchmark::State& state) {
    const SaveCorpus& c = saveCorpus();
    if (!c.error.empty()) return state.SkipWithError(c.error.c_str());
    if (::access(saveSqlite3Command.c_str(), X_OK) != 0) return state.SkipWithError("no sqlite3 command (apt install sqlite3)");
    SavedLibrary& library = savedLibrary();
    library.store->open();
    const fs::path database = library.store->databasePath();
    const Bytes input = toBytes(script());

    // Both sides must find the same documents in the same order.
    std::string expected;
    for (const auto& query : saveQueries)
        for (const UUID& id : library.store->search(query)) expected += id.string() + "\n";
    std::string counted = script();
    counted.replace(0, std::string(".output /dev/null\n").size(), "");
    const auto check = Subprocess::run(saveSqlite3Command, {"-batch", "-readonly", database.string()}, std::nullopt,
                                       std::nullopt, toBytes(counted), 120);
    if (check.status != 0 || toString(check.stdout) != expected)
        return state.SkipWithError("the sqlite3 command found other documents");

    for (auto _ : state) {
        const auto output =
            Subprocess::run(saveSqlite3Command, {"-batch", "-readonly", database.string()}, std::nullopt, std::nullopt, input, 120);
        if (output.status != 0) return state.SkipWithError(toString(output.stderr).c_str());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(saveQueries.size()));
    state.counters["queries"] = static_cast<double>(saveQueries.size());
}

BENCHMARK(BM_Save)->Name("documents/save")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_Body)->Name("documents/body")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_Progress)->Name("documents/progress")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RawSave)->Name("documents/raw-save")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_RawLoad)->Name("documents/raw-load")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Load)->Name("documents/load")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Search)->Name("documents/search")->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Sqlite3)->Name("documents/sqlite3")->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
