#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "model/Document.h"

// Word counting runs over every readable block whenever a document is counted or planned, and a
// document body is encoded on every save and decoded on every load. The anchors: `wc -w` on the
// same bytes, and a bare ASCII white-space split.

namespace {

using namespace nivlet;

// The license texts Debian ships, repeated to about 5 MB.
const std::string& wordCountCorpus() {
    static const std::string text = [] {
        std::string one;
        for (const auto& entry : std::filesystem::directory_iterator("/usr/share/common-licenses")) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            one += s.str() + "\n\n";
        }
        std::string all;
        while (!one.empty() && all.size() < 5'000'000) all += one;
        return all;
    }();
    return text;
}

// One paragraph block per blank-line separated paragraph.
const Document& corpusDocument() {
    static const Document doc = [] {
        Document d(UUID::random(), "Licenses", Source(Source::Kind::file), 0, {});
        const std::string& text = wordCountCorpus();
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find("\n\n", start);
            if (end == std::string::npos) end = text.size();
            if (end > start)
                d.blocks.emplace_back("b" + std::to_string(d.blocks.size() + 1), Block::Kind::paragraph(),
                                      std::vector<nivlet::Run>{nivlet::Run(text.substr(start, end - start))});
            start = end + 2;
        }
        return d;
    }();
    return doc;
}

void BM_DocumentWordCount(benchmark::State& state) {
    const Document& doc = corpusDocument();
    std::int64_t words = 0;
    for (auto _ : state) benchmark::DoNotOptimize(words = doc.wordCount());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(wordCountCorpus().size()));
    state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_DocumentWordCount)->Unit(benchmark::kMillisecond);

void BM_ASCIISplitAnchor(benchmark::State& state) {
    const std::string& text = wordCountCorpus();
    std::int64_t words = 0;
    for (auto _ : state) {
        words = 0;
        bool inWord = false;
        for (const char c : text) {
            const bool space = c == ' ' || (c >= 9 && c <= 13);
            if (!space && !inWord) ++words;
            inWord = !space;
        }
        benchmark::DoNotOptimize(words);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_ASCIISplitAnchor)->Unit(benchmark::kMillisecond);

// `wc -w` as a child process on the same bytes (process start included). Timed by the wall
// clock: the work happens in the child, whose time the parent's CPU clock never sees.
void BM_WcAnchor(benchmark::State& state) {
    const std::string path = std::filesystem::temp_directory_path() / ("nivlet-wc-" + std::to_string(::getpid()));
    {
        std::ofstream out(path, std::ios::binary);
        out << wordCountCorpus();
    }
    double words = 0;
    for (auto _ : state) {
        FILE* pipe = ::popen(("wc -w < '" + path + "'").c_str(), "r");
        char line[64] = {};
        if (pipe && std::fgets(line, sizeof line, pipe)) words = std::atof(line);
        if (pipe) ::pclose(pipe);
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(wordCountCorpus().size()));
    state.counters["words"] = words;
}
BENCHMARK(BM_WcAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DocumentEncode(benchmark::State& state) {
    const Document& doc = corpusDocument();
    // The size is taken outside the timed loop: a value written through DoNotOptimize may read
    // back as anything, which gave negative and absurd rates.
    const auto size = static_cast<std::int64_t>(doc.encoded().size());
    for (auto _ : state) {
        std::string body = doc.encoded();
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["blocks"] = static_cast<double>(doc.blocks.size());
}
BENCHMARK(BM_DocumentEncode)->Unit(benchmark::kMillisecond);

void BM_DocumentDecode(benchmark::State& state) {
    const std::string body = corpusDocument().encoded();
    for (auto _ : state) benchmark::DoNotOptimize(Document::decoded(body));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_DocumentDecode)->Unit(benchmark::kMillisecond);

}  // namespace
