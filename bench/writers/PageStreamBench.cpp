// A page of 120 KB streamed as a model streams it, in pieces of 40 bytes, through the page
// stream as the page writer drives it (every piece appended; the settled page asked for after
// each piece holding a line feed), beside Debian's `cmark-gfm` command parsing the final text as
// many times as there were such pieces, in the same run. The page is the READMEs of Debian's
// documentation packages, in path order, under one title, cut at a line end near 120 KB.
// `cpu_s_per_page` is our CPU time for one page; the budget is under a second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../import/AnchorCommands.h"
#include "writers/PageStream.h"
#include "support/CorpusFiles.h"
#include "support/ReadmePages.h"

namespace nivlet {
namespace {

constexpr std::size_t pageBytes = 120'000;
constexpr std::size_t pieceBytes = 40;

// The page as written (its HTML, link definitions and math make the stream parse the whole text
// again, at most once per eighth of growth) or without those lines (the stream keeps closed
// blocks and parses only what follows them).
std::string realPage(bool withLinesReachingAcrossBlocks) {
    std::string text = "# Documentation of the installed packages\n\n";
    for (const auto& file : test::documentationReadmes()) {
        if (text.size() >= pageBytes) break;
        const std::string readme = test::readDocumentation(file);
        text += (withLinesReachingAcrossBlocks ? readme : test::withoutLinesReachingAcrossBlocks(readme)) + "\n\n";
    }
    if (text.size() > pageBytes) text.resize(text.rfind('\n', pageBytes) + 1);
    return text;
}

void PageStreamReplay(benchmark::State& state) {
    const std::string text = realPage(state.range(0) == 0);
    std::vector<std::string> pieces;
    std::size_t feeds = 0;
    for (std::size_t at = 0; at < text.size(); at += pieceBytes) {
        pieces.push_back(text.substr(at, pieceBytes));
        if (pieces.back().find('\n') != std::string::npos) ++feeds;
    }
    const std::filesystem::path final = std::filesystem::temp_directory_path() / "nivlet-page-stream-bench.md";
    std::ofstream(final, std::ios::binary) << text;

    bench::Timing ours, anchor;
    bool anchorRan = bench::installed("cmark-gfm");
    std::size_t blocks = 0;
    for (auto _ : state) {
        const bench::Stopwatch watch;
        PageStream stream;
        for (const std::string& piece : pieces) {
            stream.append(piece);
            if (piece.find('\n') != std::string::npos) blocks = stream.page(false).blocks.size();
        }
        const bench::Timing took = watch.elapsed();
        state.SetIterationTime(took.wall);
        ours += took;
        if (!anchorRan) continue;
        state.PauseTiming();
        const auto cmark = bench::commandTimingEach("cmark-gfm", std::vector<std::size_t>(feeds, 0), [&](std::size_t) {
            return std::vector<std::string>{"-e", "table", "-e", "strikethrough", "-e", "autolink", "-e", "tagfilter",
                                            "-e", "tasklist", final.string()};
        });
        if (cmark) anchor += *cmark;
        anchorRan = cmark.has_value();
        state.ResumeTiming();
    }
    std::filesystem::remove(final);
    const double iterations = double(state.iterations());
    state.counters["page_KB"] = double(text.size()) / 1000;
    state.counters["pieces"] = double(pieces.size());
    state.counters["line_feed_pieces"] = double(feeds);
    state.counters["shown_blocks"] = double(blocks);
    state.counters["cpu_s_per_page"] = ours.cpu / iterations;
    if (anchorRan) {
        state.counters["cmark_cpu_s"] = anchor.cpu / iterations;
        state.counters["cmark_wall_s"] = anchor.wall / iterations;
        bench::setRatios(state, "cmark", ours, anchor);
    }
}
BENCHMARK(PageStreamReplay)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace nivlet
