#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "reading/WordDiff.h"
#include "system/Subprocess.h"

#include "PythonDocs.h"

// The word difference of an edited block: a longest-common-subsequence table over the old and new
// words, so its cost grows with their product. Pairs: the first 100, 1,000, 7,000 and 10,000 words
// of the Python documentation (PythonDocs.h) as one paragraph, and the same words with every 20th
// replaced and one word inserted every 50. 7,000 words stay just under the table's cap of 50
// million cells; 10,000 words pass it, and the difference then counts every word changed. Anchor:
// GNU diff (Myers' algorithm, a child process whose start is included) on the same two word lists,
// one word a line.

namespace {

using namespace nivlet;

struct Pair {
    Block old;
    Block edited;
    std::filesystem::path oldFile, editedFile;
};

// A private folder for the anchor's files, removed at exit.
struct DiffScratch {
    std::filesystem::path path;
    DiffScratch() {
        std::string base = (std::filesystem::temp_directory_path() / "nivlet-bench-XXXXXX").string();
        if (mkdtemp(base.data())) path = base;
    }
    ~DiffScratch() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

void writeWords(const std::filesystem::path& file, const std::vector<std::string>& words) {
    std::ofstream out(file);
    for (const auto& word : words) out << word << '\n';
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& word : words) out += (out.empty() ? "" : " ") + word;
    return out;
}

const Pair& pairOf(std::size_t count) {
    static DiffScratch scratch;
    static std::map<std::size_t, Pair> made;
    if (const auto found = made.find(count); found != made.end()) return found->second;
    std::vector<std::string> words;
    std::istringstream in(bench::pythonDocs().text);
    for (std::string word; words.size() < count && in >> word;) words.push_back(word);
    std::vector<std::string> edited;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i % 50 == 25) edited.push_back("inserted");
        edited.push_back(i % 20 == 10 ? "replaced" : words[i]);
    }
    Pair pair{Block("b1", Block::Kind::paragraph(), {Run(joined(words))}),
              Block("b1", Block::Kind::paragraph(), {Run(joined(edited))}),
              scratch.path / ("old-" + std::to_string(count)), scratch.path / ("new-" + std::to_string(count))};
    writeWords(pair.oldFile, words);
    writeWords(pair.editedFile, edited);
    return made.emplace(count, std::move(pair)).first->second;
}

void BM_WordDiff(benchmark::State& state) {
    if (!bench::pythonDocs().error.empty()) return state.SkipWithError(bench::pythonDocs().error.c_str());
    const Pair& pair = pairOf(static_cast<std::size_t>(state.range(0)));
    std::size_t removed = 0;
    for (auto _ : state) {
        const WordDiff diff(pair.old, {pair.edited});
        removed = diff.removed.size();
    }
    state.counters["removedRuns"] = static_cast<double>(removed);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WordDiff)->ArgName("words")->Arg(100)->Arg(1'000)->Arg(7'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_WordDiffGnuDiffAnchor(benchmark::State& state) {
    if (!bench::pythonDocs().error.empty()) return state.SkipWithError(bench::pythonDocs().error.c_str());
    const Pair& pair = pairOf(static_cast<std::size_t>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto out = Subprocess::run("/usr/bin/diff", {pair.oldFile.string(), pair.editedFile.string()},
                                         std::nullopt, std::nullopt, {}, 60);
        bytes = out.stdout.size();
    }
    state.counters["outputBytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WordDiffGnuDiffAnchor)
    ->ArgName("words")
    ->Arg(100)
    ->Arg(1'000)
    ->Arg(7'000)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
