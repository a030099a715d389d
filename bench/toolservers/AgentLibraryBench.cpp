#include <benchmark/benchmark.h>

#include <cmark-gfm.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "toolservers/AgentLibrary.h"
#include "../import/AnchorCommands.h"
#include "model/BlockMarkdown.h"
#include "model/MarkdownImporter.h"
#include "support/CorpusFiles.h"

// What an agent waits for on the library's side of its two busiest tools: get_document of a
// long document, read page by page to its end, and list_projects of a library of thousands of
// documents. Anchors: cmark-gfm (the library) parsing the same Markdown and writing it back as
// CommonMark, in this process; jq writing the same listing with sorted keys, as a child process.

namespace {

using namespace nivlet;

// The Python documentation's sources as one long Markdown document (its reStructuredText reads
// as paragraphs, lists and code), cut to about 2 MB.
const Document& longDocument() {
    static const Document document = [] {
        std::string text;
        for (const auto& file : test::pythonDocumentationSources()) {
            text += test::readFile(file) + "\n\n";
            if (text.size() > 2'000'000) break;
        }
        return Document(UUID::random(), "Python documentation", Source(Source::Kind::paste), 0,
                        MarkdownImporter::blocks(text));
    }();
    return document;
}

std::string markdownOf(const Document& document) {
    std::string text;
    for (const Block& block : document.blocks) text += BlockMarkdown::text(block) + "\n\n";
    return text;
}

void BM_AgentReadingWholeDocument(benchmark::State& state) {
    const Document& document = longDocument();
    if (document.blocks.empty()) return state.SkipWithError("python3-doc is not installed");
    std::int64_t pages = 0;
    for (auto _ : state) {
        std::optional<std::int64_t> from = 0;
        for (pages = 0; from; ++pages) {
            const std::string reply = AgentLibrary::reading(document, {}, {}, *from);
            // The key appears unquoted only as a key: inside the Markdown string its quotes are escaped.
            const std::size_t key = reply.rfind("\"next_from\":");
            from = key == std::string::npos ? std::nullopt : std::optional<std::int64_t>(std::stoll(reply.substr(key + 12)));
        }
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(markdownOf(document).size()));
}
BENCHMARK(BM_AgentReadingWholeDocument)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_AgentReadingAnchorCmark(benchmark::State& state) {
    const std::string text = markdownOf(longDocument());
    if (text.empty()) return state.SkipWithError("python3-doc is not installed");
    for (auto _ : state) {
        cmark_node* root = cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT);
        char* written = cmark_render_commonmark(root, CMARK_OPT_DEFAULT, 0);
        benchmark::DoNotOptimize(written);
        free(written);
        cmark_node_free(root);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_AgentReadingAnchorCmark)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// 5,000 documents in 50 projects, each project with three folders two levels deep; a third of
// the documents are filed in folders, a tenth are pages.
struct AgentBenchLibrary {
    std::vector<Project> projects;
    std::vector<LibrarySummary> summaries;

    AgentBenchLibrary() {
        for (int p = 0; p < 50; ++p) {
            Project project;
            project.id = UUID::random();
            project.name = "Project " + std::to_string(p);
            const UUID top = UUID::random();
            project.folders = {{top, "Notes", std::nullopt, 0}, {UUID::random(), "Drafts", top, 0},
                               {UUID::random(), "Archive", std::nullopt, 0}};
            for (int d = 0; d < 100; ++d) {
                LibrarySummary summary;
                summary.id = UUID::random();
                summary.title = "Item " + std::to_string(100 - d) + " of " + project.name;
                // GCC 12 false positive: it takes the unset optional strings of the moved Source for uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
                summary.source = Source(d % 3 ? Source::Kind::web : Source::Kind::research);
#pragma GCC diagnostic pop
                summaries.push_back(summary);
                const std::optional<UUID> folder = d % 3 == 0 ? std::optional<UUID>(project.folders[d % 9 / 3].id)
                                                              : std::nullopt;
                if (d % 10 == 0)
                    project.pages.push_back({UUID::random(), summary.id, std::nullopt, 0, folder});
                else
                    project.sources.push_back({UUID::random(), summary.id, "", 0, folder});
            }
            projects.push_back(std::move(project));
        }
    }
};

const AgentBenchLibrary& agentLibrary() {
    static const AgentBenchLibrary made;
    return made;
}

void BM_AgentListing(benchmark::State& state) {
    const AgentBenchLibrary& made = agentLibrary();
    for (auto _ : state) benchmark::DoNotOptimize(AgentLibrary::listing(made.projects, made.summaries));
    state.counters["documents"] = static_cast<double>(made.summaries.size());
}
BENCHMARK(BM_AgentListing)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_AgentListingAnchorJq(benchmark::State& state) {
    if (!bench::installed("jq")) return state.SkipWithError("jq is not installed");
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "nivlet-listing-bench.json";
    std::ofstream(file) << AgentLibrary::listing(agentLibrary().projects, agentLibrary().summaries);
    for (auto _ : state) {
        const auto took = bench::commandTiming("jq", {"-S", "-c", ".", file.string()});
        if (!took) {
            state.SkipWithError("jq failed");
            break;
        }
        state.SetIterationTime(took->wall);
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_AgentListingAnchorJq)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
