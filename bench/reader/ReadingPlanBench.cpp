#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/locid.h>

#include "model/PlainTextImporter.h"
#include "platform/Text.h"
#include "reader/ReadingPlan.h"
#include "support/CorpusFiles.h"
#include "system/Subprocess.h"

// A reading plan is built every time a document is opened, so its cost is the wait a reader
// feels before the first section shows. Corpus: the reStructuredText sources of the Python
// documentation (Debian's python3-doc), each file imported as plain text (underlined titles
// become headings, indented examples code cards). Anchors over the same text, the blocks'
// texts joined by blank lines: GNU `wc -w` (a child process fed on standard input, its start
// included) and a bare loop of ICU's sentence break iterator, the floor of the sentence pass.
// MB/s counts the bytes of that text.

namespace {

namespace fs = std::filesystem;
using namespace nivlet;

struct Corpus {
    std::vector<Document> documents;
    std::string text;  // every block's text, blank lines between
    std::string error;
};

const Corpus& corpus() {
    static const Corpus made = [] {
        Corpus c;
        const fs::path root = "/usr/share/doc/python3-doc/html/_sources";
        if (!fs::is_directory(root)) {
            c.error = "no Python documentation sources (install python3-doc)";
            return c;
        }
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file() && entry.path().extension() == ".txt") files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            Document doc(UUID::random(), file.stem().string(), Source(Source::Kind::file), 0,
                         PlainTextImporter::blocks(test::readFile(file)));
            for (const Block& block : doc.blocks) c.text += block.text() + "\n\n";
            c.documents.push_back(std::move(doc));
        }
        return c;
    }();
    return made;
}

void report(benchmark::State& state, const Corpus& c) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.text.size()));
    state.counters["documents"] = static_cast<double>(c.documents.size());
}

void BM_ReadingPlanBuild(benchmark::State& state) {
    const Corpus& c = corpus();
    if (!c.error.empty()) return state.SkipWithError(c.error.c_str());
    std::int64_t words = 0, sentences = 0, sections = 0;
    for (auto _ : state) {
        words = sentences = sections = 0;
        for (const Document& d : c.documents) {
            const ReadingPlan plan(d);
            words += plan.wordCount();
            sentences += static_cast<std::int64_t>(plan.sentences.size());
            sections += static_cast<std::int64_t>(plan.sections.size());
        }
    }
    report(state, c);
    state.counters["words"] = static_cast<double>(words);
    state.counters["sentences"] = static_cast<double>(sentences);
    state.counters["sections"] = static_cast<double>(sections);
}
BENCHMARK(BM_ReadingPlanBuild)->Unit(benchmark::kMillisecond);

// The floor: ICU's sentence iterator over the whole text, nothing kept but a count.
void BM_IcuSentenceLoop(benchmark::State& state) {
    const Corpus& c = corpus();
    if (!c.error.empty()) return state.SkipWithError(c.error.c_str());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaker(
        icu::BreakIterator::createSentenceInstance(icu::Locale("en@ss=standard"), status));
    if (U_FAILURE(status)) return state.SkipWithError("no sentence break iterator");
    std::int64_t sentences = 0;
    for (auto _ : state) {
        const icu::UnicodeString text = Text::toUtf16(c.text);
        breaker->setText(text);
        sentences = 0;
        for (auto at = breaker->first(); at != icu::BreakIterator::DONE; at = breaker->next()) ++sentences;
        benchmark::DoNotOptimize(sentences);
    }
    report(state, c);
    state.counters["sentences"] = static_cast<double>(sentences - 1);
}
BENCHMARK(BM_IcuSentenceLoop)->Unit(benchmark::kMillisecond);

void BM_WcWordsAnchor(benchmark::State& state) {
    const Corpus& c = corpus();
    if (!c.error.empty()) return state.SkipWithError(c.error.c_str());
    const Bytes input(c.text.begin(), c.text.end());
    double words = 0;
    for (auto _ : state) {
        const auto out = Subprocess::run("/usr/bin/wc", {"-w"}, std::nullopt, std::nullopt, input, 60);
        words = std::stod(std::string(out.stdout.begin(), out.stdout.end()));
    }
    report(state, c);
    state.counters["words"] = words;
}
BENCHMARK(BM_WcWordsAnchor)->Unit(benchmark::kMillisecond);

}  // namespace
