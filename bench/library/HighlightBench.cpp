/*
 * Times adding and listing highlights through LibraryStore, and beside each the matching raw SQL
 * on the store's own connection. A HighlightLibrary gives a benchmark a scratch folder, a store
 * with one saved document, and prepared highlights that the benchmark itself must put in. The raw
 * pair first turns those highlights into rows of bound values, which needs the saved document's
 * integer key. The insert benchmarks build a new library for each iteration, since a second pass
 * would add the same ids and words again; the select benchmarks fill one library before the loop
 * and only read inside it.
 */
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/LibraryStore.h"

// Adding a highlight checks its document's highlights for overlap; an index on where each
// highlight's words end lets the check read only those that can reach the new words, so adding
// stays about as fast at the 10,000th as at the first. The anchor does the same inserts (one
// transaction each, every column bound) and the same select of the 21 columns with raw SQL on
// the same table of a migrated library, without the check and without turning rows into
// records. Sizes 1,000 and 10,000 show how the check grows.

namespace {

namespace fs = std::filesystem;
using namespace nivlet;
using Value = SQLiteDatabase::Value;

constexpr Date highlightNow = 800'000'000;

// The process id keeps two runs at once apart; within a run the name does, though both sizes of
// one benchmark share a path.
fs::path highlightScratch(const std::string& name) {
    return fs::temp_directory_path() / ("nivlet-bench-" + name + "-" + std::to_string(::getpid()));
}

Document document() {
    // The highlights make up their own words and positions and take nothing from this text.
    return Document(UUID::random(), "Tides", Source(Source::Kind::file), highlightNow,
                    {Block("b1", Block::Kind::paragraph(), {Run("The moon pulls the sea.")})});
}

// One-word highlights on tokens 0, 1, 2, …: none overlaps another, so every add is stored.
std::vector<Highlight> highlightsOn(const UUID& id, std::int64_t count) {
    std::vector<Highlight> out;
    for (std::int64_t i = 0; i < count; ++i) {
        Highlight h;
        h.id = UUID::random();
        h.kind = Highlight::Kind::selection;
        h.text = "word" + std::to_string(i);
        h.documentID = id;
        h.documentTitle = "Tides";
        // First and last token are the same: i = 2 gives "word2" on tokens 2 to 2 of block b1.
        h.words = WordRange(i, i, h.text, std::nullopt, WordRange::Place{"b1", i, "b1", i});
        // Times are all different, so newest first is a full order: three highlights come back as
        // 2, 1, 0.
        h.highlightedAt = highlightNow + static_cast<Date>(i);
        out.push_back(std::move(h));
    }
    return out;
}

// A store with one saved document, and the highlights to add to it.
struct HighlightLibrary {
    fs::path folder;
    std::unique_ptr<LibraryStore> store;
    Document doc = document();
    std::vector<Highlight> highlights;

    HighlightLibrary(const std::string& name, std::int64_t count) : folder(highlightScratch(name)) {
        // Clears what an earlier library of the same name left, so the store starts with no
        // highlights.
        fs::remove_all(folder);
        store = std::make_unique<LibraryStore>(folder / "library.sqlite", [] { return highlightNow; });
        store->save(LibraryEntry(doc, 0, std::nullopt, std::nullopt));
        highlights = highlightsOn(doc.id, count);
    }
    ~HighlightLibrary() {
        // Closes the database before its files are deleted.
        store.reset();
        fs::remove_all(folder);
    }
};

void BM_AddHighlights(benchmark::State& state) {
    std::unique_ptr<HighlightLibrary> library;
    for (auto _ : state) {
        state.PauseTiming();
        // The old library must go first: both use the same folder, so assigning over it would run
        // its destructor after the new one was built and delete the new files.
        library.reset();
        library = std::make_unique<HighlightLibrary>("highlights-add", state.range(0));
        state.ResumeTiming();
        for (const Highlight& h : library->highlights) library->store->addHighlight(h);
    }
    library.reset();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ListHighlights(benchmark::State& state) {
    HighlightLibrary library("highlights-list", state.range(0));
    for (const Highlight& h : library.highlights) library.store->addHighlight(h);
    for (auto _ : state) benchmark::DoNotOptimize(library.store->highlights(library.doc.id).size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The anchor's rows: what the store binds, computed before the clock starts.
std::vector<std::vector<Value>> rawRows(const std::vector<Highlight>& highlights, std::int64_t documentKey) {
    std::vector<std::vector<Value>> rows;
    for (const Highlight& h : highlights) {
        // Both words and documentID are dereferenced unchecked here; highlightsOn sets them on
        // each highlight.
        const std::string words = h.words->encoded();
        // Values are bound by position, so these 22 must keep the column order of rawInsert.
        rows.push_back({Value::text(h.id.string()), Value::text("selection"), Value::text(h.text), Value::null(),
                        Value::null(), Value::null(), Value::null(), Value::null(), Value::null(),
                        Value::integer(documentKey), Value::text(h.documentID->string()), Value::text(h.documentTitle),
                        Value::null(), Value::null(), Value::null(), Value::null(), Value::real(h.highlightedAt),
                        Value::null(), Value::null(), Value::blob(Bytes(words.begin(), words.end())), Value::null(),
                        Value::text("yellow")});
    }
    return rows;
}

const std::string rawInsert =
    "INSERT INTO highlights (id, kind, text, original, sentence, sentence_id, block, claim_id, sources, document_key, "
    "document_id, document_title, source_app, source_url, project_key, project_id, highlighted_at, reworded_at, "
    "folder_path, words, why, colour) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

void insertRaw(LibraryDatabase& database, const std::vector<std::vector<Value>>& rows) {
    // One write per row keeps a commit per highlight; a single write around the loop would make
    // the anchor far cheaper.
    for (const auto& row : rows) database.write([&] { database.connection().run(rawInsert, row); });
}

std::int64_t documentKey(HighlightLibrary& library) {
    // The key is dereferenced unchecked, so the document must already be saved, as the
    // HighlightLibrary constructor does.
    return library.store->withDatabase(
        [&](LibraryDatabase& database) { return *database.findDocumentKey(library.doc.id); });
}

void BM_RawInsert(benchmark::State& state) {
    std::unique_ptr<HighlightLibrary> library;
    for (auto _ : state) {
        state.PauseTiming();
        library.reset();
        library = std::make_unique<HighlightLibrary>("highlights-raw-insert", state.range(0));
        // Encoding the words happens while the clock is paused, so only the inserts are timed.
        const auto rows = rawRows(library->highlights, documentKey(*library));
        state.ResumeTiming();
        library->store->withDatabase([&](LibraryDatabase& database) { insertRaw(database, rows); });
    }
    library.reset();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RawSelect(benchmark::State& state) {
    HighlightLibrary library("highlights-raw-select", state.range(0));
    const auto rows = rawRows(library.highlights, documentKey(library));
    library.store->withDatabase([&](LibraryDatabase& database) {
        insertRaw(database, rows);
        const std::string select =
            "SELECT k.id, k.kind, k.text, k.original, k.sentence, k.sentence_id, k.block, k.claim_id, k.sources, "
            "k.document_id, k.document_title, k.source_app, k.source_url, k.project_id, k.highlighted_at, "
            "k.reworded_at, k.document_key, k.folder_path, k.words, k.why, k.colour FROM highlights k "
            "WHERE k.document_id = ? ORDER BY k.highlighted_at DESC, k.id";
        for (auto _ : state) {
            std::size_t bytes = 0;
            // Made anew in each iteration, so starting the query is timed too. Columns 0 (id) and
            // 18 (words) are read by index and are never null in these rows; reordering the select
            // would break that.
            SQLiteDatabase::Rows read(database.connection(), select, {Value::text(library.doc.id.string())});
            while (read.next()) bytes += read.text(0)->size() + read.blob(18)->size();
            benchmark::DoNotOptimize(bytes);
        }
    });
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One iteration already makes 1,000 or 10,000 commits. Real time counts waiting on the disk, which
// CPU time would miss.
BENCHMARK(BM_AddHighlights)->Name("highlights/add")->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawInsert)->Name("highlights/raw-insert")->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListHighlights)->Name("highlights/list")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSelect)->Name("highlights/raw-select")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
