#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "citations/CitationCheck.h"
#include "citations/CitationFreshness.h"
#include "citations/FolderWalk.h"
#include "citations/TextLines.h"
#include "citations/RegularFile.h"
#include "system/Subprocess.h"

// A written page is checked once when it is written (every citation against the writer's
// copy) and its freshness each time it is opened. The anchor is what a person would run to
// look at the same citations: `sed -n FROM,TOp FILE` for each of them.

namespace {

using namespace nivlet;

const std::string tree = "/usr/include/c++/12";
constexpr std::size_t citations = 200;
constexpr std::int64_t span = 5;

struct Page {
    std::vector<SourceRef> references;
    std::map<std::string, CitationCheck::FileRecord> records;
    std::string script;  // the sed commands showing the same lines
};

// 200 citations of five lines each, spread over the tree's files, each quoting its middle line
// when that line is a quote the check accepts (an indented lone word such as "typedef" is not).
const Page& page() {
    static const Page made = [] {
        Page out;
        const FolderWalk walk = FolderWalk::of(tree, 1'000'000);
        const std::size_t stride = std::max<std::size_t>(walk.files.size() / citations, 1);
        for (std::size_t k = 0; k < walk.files.size() && out.references.size() < citations; k += stride) {
            const std::string& path = walk.files[k].path;
            const auto bytes = readRegularFile(tree + "/" + path, 64 << 20);
            if (!bytes) continue;
            const std::vector<std::string> lines = TextLines::fileLines(toString(*bytes));
            const auto count = static_cast<std::int64_t>(lines.size());
            for (std::int64_t from = count / 2; from + span <= count; ++from) {
                const std::string& middle = lines[static_cast<std::size_t>(from + 1)];
                if (!CitationCheck::quoteIsCheckable(CollapsedText::ofQuote(middle))) continue;
                out.references.emplace_back(path, from, from + span - 1, middle, SourceRef::Unchecked{});
                out.records[path] = {*SourceRecord::file(tree + "/" + path, 0), std::nullopt};
                out.script += "sed -n '" + std::to_string(from) + "," + std::to_string(from + span - 1) + "p' '" + tree +
                              "/" + path + "'\n";
                break;
            }
        }
        return out;
    }();
    return made;
}

void BM_CitationCheck(benchmark::State& state) {
    const Page& cited = page();
    std::size_t passed = 0;
    for (auto _ : state) {
        CitationCheck check(tree, cited.records, {}, std::nullopt);
        passed = 0;
        for (const SourceRef& reference : cited.references)
            passed += check.check(reference).check.is<SourceRef::Passed>() ? 1 : 0;
    }
    state.counters["citations"] = static_cast<double>(cited.references.size());
    state.counters["passed"] = static_cast<double>(passed);
}
BENCHMARK(BM_CitationCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every cited file's time differs from its record, so each is hashed and read again.
void BM_CitationFreshness(benchmark::State& state) {
    const Page& cited = page();
    CitationCheck check(tree, cited.records, {}, std::nullopt);
    std::vector<Claim> claims;
    for (const SourceRef& reference : cited.references) {
        SourceRef checked = check.check(reference);
        if (checked.file) checked.file->record.modified = 1;
        claims.emplace_back("c" + std::to_string(claims.size() + 1), Claim::TextSpan{"b1", 0, 1}, false,
                            std::vector<SourceRef>{checked});
    }
    std::size_t flagged = 0;
    for (auto _ : state) flagged = CitationFreshness::check(claims, tree).flagged().size();
    state.counters["citations"] = static_cast<double>(claims.size());
    state.counters["flagged"] = static_cast<double>(flagged);
}
BENCHMARK(BM_CitationFreshness)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CitationSedAnchor(benchmark::State& state) {
    const Page& cited = page();
    std::size_t lines = 0;
    for (auto _ : state) {
        const auto output = Subprocess::run("/bin/sh", {"-c", cited.script}, std::nullopt, std::nullopt, {}, 600);
        lines = static_cast<std::size_t>(std::count(output.stdout.begin(), output.stdout.end(), '\n'));
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_CitationSedAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
