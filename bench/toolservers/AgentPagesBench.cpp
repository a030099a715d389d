// An agent reading a long document to its end through get_document, page by page, as the app
// answers it over its library: each row reads every page of one document saved in a library
// file, at two sizes ten times apart. `AgentPages/kept` is the app's way (the document read
// for the first page serves the pages after it while the library says it is unchanged);
// `AgentPages/reloaded` takes the whole document from the store for every page, as each call
// did before; the anchor `AgentPages/held` is the floor: one load of the document from the
// store, then every page made from the document in memory. CPU time of this process.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "toolservers/AgentLibrary.h"
#include "toolservers/LibraryRoads.h"
#include "library/LibraryStore.h"

namespace nivlet::agent_pages_bench {
namespace {

constexpr Date benchNow = 800'000'000;

// Paragraphs of about 400 bytes, to `bytes` of text in all.
Document paragraphsDocument(std::size_t bytes) {
    std::vector<Block> blocks;
    std::size_t total = 0;
    for (int b = 1; total < bytes; ++b) {
        std::string text = "Paragraph " + std::to_string(b) + ".";
        while (text.size() < 400) text += " The tide comes in twice a day, pulled by the moon and, less, by the sun.";
        total += text.size();
        blocks.emplace_back("b" + std::to_string(b), Block::Kind::paragraph(), std::vector<Run>{Run(std::move(text))});
    }
    return Document(UUID::random(), "Tides", Source(Source::Kind::web), benchNow, std::move(blocks));
}

// A folder of its own, removed with what it holds.
struct PagesFolder {
    std::filesystem::path path;
    PagesFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "nivlet-pages-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~PagesFolder() { std::filesystem::remove_all(path); }
};

// A library file holding one document of about `bytes` of text.
struct PagesLibrary {
    PagesFolder folder;
    LibraryStore store{folder.path / "library.sqlite", [] { return benchNow; }};
    Document document;

    explicit PagesLibrary(std::size_t bytes) : document(paragraphsDocument(bytes)) {
        store.save(LibraryEntry(document, 0, std::nullopt, std::nullopt));
    }
};

// The library's roads with nothing kept between calls: every page loads the whole document.
class ReloadingRoads final : public AgentRoads {
public:
    explicit ReloadingRoads(LibraryRoads& roads) : roads_(roads) {}
    std::vector<Project> projects() override { return roads_.projects(); }
    std::vector<LibrarySummary> documents() override { return roads_.documents(); }
    Project makeProject(const std::string& name) override { return roads_.makeProject(name); }
    ProjectFolder makeFolder(const std::string& name, const UUID& project, const std::optional<UUID>& parent) override {
        return roads_.makeFolder(name, project, parent);
    }
    void renameFolder(const UUID& folder, const std::string& name) override { roads_.renameFolder(folder, name); }
    void moveDocument(const UUID& document, const UUID& project, const std::optional<UUID>& folder) override {
        roads_.moveDocument(document, project, folder);
    }
    std::vector<MarginThread> threads(const LibrarySummary& summary) override { return roads_.threads(summary); }
    std::optional<Document> document(const LibrarySummary& summary) override { return roads_.document(summary); }
    std::vector<Highlight> highlights(const LibrarySummary& summary) override { return roads_.highlights(summary); }
    std::int64_t propose(const std::vector<BlockProposal>& proposals, const std::string& asked,
                         const Document& document) override {
        return roads_.propose(proposals, asked, document);
    }

private:
    LibraryRoads& roads_;
};

// "next_from" of a reply, if any.
std::optional<std::int64_t> nextFrom(const std::string& reply) {
    const std::size_t key = reply.rfind("\"next_from\":");
    if (key == std::string::npos) return std::nullopt;
    return std::stoll(reply.substr(key + 12));
}

// Reads the document to its end, one get_document call per page; the number of pages.
std::int64_t readToTheEnd(const UUID& id, AgentRoads& roads) {
    std::int64_t pages = 0;
    for (std::optional<std::int64_t> from = 0; from; ++pages) {
        const json arguments{{"document", id.string()}, {"from", *from}};
        from = nextFrom(*AgentLibrary::answer("get_document", arguments, std::nullopt, roads));
    }
    return pages;
}

enum class Way { kept, reloaded, held };

void readPages(benchmark::State& state, Way way) {
    PagesLibrary library(static_cast<std::size_t>(state.range(0)) * 100'000);
    std::int64_t pages = 0;
    for (auto _ : state) {
        LibraryRoads roads(library.store, [] { return benchNow; });  // nothing kept from the last iteration
        if (way == Way::kept) {
            pages = readToTheEnd(library.document.id, roads);
        } else if (way == Way::reloaded) {
            ReloadingRoads reloading(roads);
            pages = readToTheEnd(library.document.id, reloading);
        } else {
            const std::optional<LibraryEntry> entry = library.store.loadEntry(library.document.id);
            pages = 0;
            for (std::optional<std::int64_t> from = 0; from; ++pages)
                from = nextFrom(AgentLibrary::reading(entry->document, {}, {}, *from));
        }
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["blocks"] = static_cast<double>(library.document.blocks.size());
}

void AgentPagesKept(benchmark::State& state) { readPages(state, Way::kept); }
void AgentPagesReloaded(benchmark::State& state) { readPages(state, Way::reloaded); }
void AgentPagesHeld(benchmark::State& state) { readPages(state, Way::held); }

// 0.5 MB and 5 MB of text (the argument counts 100 KB).
BENCHMARK(AgentPagesKept)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(5);
BENCHMARK(AgentPagesReloaded)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(5);
BENCHMARK(AgentPagesHeld)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(5);

}  // namespace
}  // namespace nivlet::agent_pages_bench
