#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "library/LibraryDatabase.h"
#include "library/PassageIndex.h"
#include "platform/Text.h"
#include "support/CorpusFiles.h"

// Indexing a document's passages runs inside every full save, so its cost is what a save
// pays on top of writing the body. The anchor is raw FTS5: the same context and text of the
// same pieces inserted into a bare FTS5 table with the same tokenizer, one transaction per
// document, as a floor for what the index can cost. Corpus: the reStructuredText sources of
// the Python documentation (Debian's python3-doc), a paragraph per block, underlined lines as
// headings. MB/s counts the bytes of the pieces' context and text.

namespace {

namespace fs = std::filesystem;
using namespace nivlet;

constexpr std::size_t corpusLimit = std::size_t{4} << 20;  // source bytes read

bool isUnderline(const std::string& line) {
    if (line.size() < 3) return false;
    const char c = line[0];
    if (c != '=' && c != '-' && c != '~' && c != '*' && c != '^' && c != '#') return false;
    return std::all_of(line.begin(), line.end(), [c](char x) { return x == c; });
}

Document documentFrom(const std::string& title, const std::string& source) {
    std::vector<Block> blocks;
    std::string paragraph;
    int number = 0;
    auto flush = [&] {
        if (!paragraph.empty()) blocks.emplace_back("b" + std::to_string(++number), Block::Kind::paragraph(),
                                                    std::vector<Run>{Run(paragraph)});
        paragraph.clear();
    };
    std::istringstream in(source);
    std::string line, previous;
    while (std::getline(in, line)) {
        if (isUnderline(line) && !previous.empty() && !isUnderline(previous)) {
            // The paragraph so far ends with the heading's own line.
            const auto cut = paragraph.size() >= previous.size() ? paragraph.size() - previous.size() : 0;
            paragraph.resize(cut > 0 ? cut - 1 : 0);
            flush();
            blocks.emplace_back("b" + std::to_string(++number), Block::Kind::heading(1), std::vector<Run>{Run(previous)});
        } else if (line.find_first_not_of(" \t") == std::string::npos) {
            flush();
        } else if (!isUnderline(line)) {
            if (!paragraph.empty()) paragraph += ' ';
            paragraph += line;
        }
        previous = line;
    }
    flush();
    return Document(UUID::random(), title, Source(Source::Kind::file), 0, std::move(blocks));
}

struct IndexCorpus {
    std::vector<Document> documents;
    std::int64_t bytes = 0;  // context + text of every piece
    std::string error;
};

const IndexCorpus& indexCorpus() {
    static const IndexCorpus made = [] {
        IndexCorpus c;
        const std::vector<fs::path> files = test::pythonDocumentationSources();
        if (files.empty()) {
            c.error = "no Python documentation sources (install python3-doc)";
            return c;
        }
        std::size_t read = 0;
        for (const auto& file : files) {
            if (read >= corpusLimit) break;
            const std::string text = test::readFile(file);
            read += text.size();
            c.documents.push_back(documentFrom(file.stem().string(), text));
        }
        for (const Document& d : c.documents)
            for (const PassagePiece& p : passagePieces(d))
                c.bytes += static_cast<std::int64_t>(d.title.size() + p.text.size() +
                                                     (p.heading ? p.heading->size() + 4 : 0));
        return c;
    }();
    return made;
}

void indexReport(benchmark::State& state, const IndexCorpus& c) {
    state.SetBytesProcessed(state.iterations() * c.bytes);
    state.counters["documents"] = static_cast<double>(c.documents.size());
    state.counters["MB"] = static_cast<double>(c.bytes) / 1e6;
}

void BM_PassageIndex(benchmark::State& state) {
    const IndexCorpus& c = indexCorpus();
    if (!c.error.empty()) return state.SkipWithError(c.error.c_str());
    const fs::path folder = fs::temp_directory_path() / ("nivlet-bench-passages-" + std::to_string(::getpid()));
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder);
        auto database = std::make_unique<LibraryDatabase>(folder / "library.sqlite");
        std::vector<std::int64_t> keys;
        for (const Document& d : c.documents) {
            database->connection().run(
                "INSERT INTO documents (id, title, source_kind, created_at, word_count, token_count, blocks_hash) "
                "VALUES (?, ?, 'file', 0, 0, 0, '')",
                {SQLiteDatabase::Value::text(d.id.string()), SQLiteDatabase::Value::text(d.title)});
            keys.push_back(database->connection().lastInsertRowID());
        }
        state.ResumeTiming();
        for (std::size_t i = 0; i < c.documents.size(); ++i)
            database->write([&] { PassageIndex::indexPassages(*database, c.documents[i], keys[i]); });
        state.PauseTiming();
        database.reset();
        state.ResumeTiming();
    }
    fs::remove_all(folder);
    indexReport(state, c);
}

// The floor: the same rows straight into FTS5, with no NFC, no passages table and no trigger.
void BM_RawFts5(benchmark::State& state) {
    const IndexCorpus& c = indexCorpus();
    if (!c.error.empty()) return state.SkipWithError(c.error.c_str());
    const fs::path folder = fs::temp_directory_path() / ("nivlet-bench-fts5-" + std::to_string(::getpid()));
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder);
        fs::create_directories(folder);
        auto db = std::make_unique<SQLiteDatabase>(folder / "raw.sqlite");
        db->execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                    "CREATE VIRTUAL TABLE raw USING fts5(context, text, tokenize = 'porter unicode61 remove_diacritics 2')");
        state.ResumeTiming();
        for (const Document& d : c.documents) {
            db->execute("BEGIN IMMEDIATE");
            for (const PassagePiece& p : passagePieces(d))
                db->run("INSERT INTO raw (context, text) VALUES (?, ?)",
                        {SQLiteDatabase::Value::text(p.heading ? d.title + " \u00B7 " + *p.heading : d.title),
                         SQLiteDatabase::Value::text(p.text)});
            db->execute("COMMIT");
        }
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    fs::remove_all(folder);
    indexReport(state, c);
}

BENCHMARK(BM_PassageIndex)->Name("passages/index")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RawFts5)->Name("passages/raw-fts5")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
