#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "reading/PorterStemmer.h"
#include "reading/PorterVocabulary.h"
#include "system/Subprocess.h"

// Passage search and key-idea words stem every word they compare. The anchor: Snowball's
// `stemwords -l porter` (Debian's libstemmer-tools, the published algorithm in Snowball's C) on
// the same words: the Porter vocabulary of snowball-data repeated 100 times, about 3 million
// words. The anchor runs as a child process reading a file and writing to /dev/null; both sides
// are timed in CPU seconds (ours in the process, the child's from getrusage), so a loaded machine
// moves the figures less, and the child's include its start and its reading and writing.

namespace {

using namespace nivlet;

constexpr int repeats = 100;
const std::filesystem::path stemwords = "/usr/bin/stemwords";

const std::vector<std::string>& vocabulary() {
    static const std::vector<std::string> words = test::porterVocabulary();
    return words;
}

// User and system time of the children that have ended and been waited for.
double childrenCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_PorterStemmer(benchmark::State& state) {
    const std::vector<std::string>& words = vocabulary();
    if (words.empty()) return state.SkipWithError("snowball-data is missing (scripts/install-deps installs it)");
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (int r = 0; r < repeats; ++r)
            for (const std::string& word : words) bytes += PorterStemmer::stem(word).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * repeats * static_cast<std::int64_t>(words.size()));
}
BENCHMARK(BM_PorterStemmer)->Unit(benchmark::kMillisecond);

// Also counts the words whose stems differ from ours: the 12 one- and two-letter words our gate
// leaves alone and the 27 that our "bli" and "logi" rules stem further, 39 in all.
void BM_SnowballStemwordsAnchor(benchmark::State& state) {
    const std::vector<std::string>& words = vocabulary();
    if (words.empty() || !std::filesystem::exists(stemwords))
        return state.SkipWithError("snowball-data or libstemmer-tools is missing (scripts/install-deps installs them)");

    const std::filesystem::path input =
        std::filesystem::temp_directory_path() / ("nivlet-stemwords-" + std::to_string(::getpid()));
    {
        std::ofstream out(input, std::ios::binary);
        for (int r = 0; r < repeats; ++r)
            for (const std::string& word : words) out << word << '\n';
    }
    const auto stemmed = [&](const std::vector<std::string>& arguments, const Bytes& stdinBytes) {
        return Subprocess::run(stemwords, arguments, std::nullopt, std::nullopt, stdinBytes, 600);
    };

    for (auto _ : state) {
        const double before = childrenCpuSeconds();
        const auto output = stemmed({"-l", "porter", "-i", input.string(), "-o", "/dev/null"}, {});
        if (output.status != 0) state.SkipWithError("stemwords failed");
        state.SetIterationTime(childrenCpuSeconds() - before);
    }
    std::filesystem::remove(input);
    state.SetItemsProcessed(state.iterations() * repeats * static_cast<std::int64_t>(words.size()));

    std::string vocabularyText;
    for (const std::string& word : words) vocabularyText += word + '\n';
    const auto once = stemmed({"-l", "porter"}, toBytes(vocabularyText));
    std::istringstream theirs(toString(once.stdout));
    std::size_t differing = 0;
    std::string theirStem;
    for (const std::string& word : words)
        if (!std::getline(theirs, theirStem) || theirStem != PorterStemmer::stem(word)) ++differing;
    state.counters["differing"] = static_cast<double>(differing);
}
BENCHMARK(BM_SnowballStemwordsAnchor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
