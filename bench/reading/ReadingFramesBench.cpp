#include <benchmark/benchmark.h>

#include <vector>

#include "platform/Text.h"
#include "reading/LexiconTagger.h"
#include "reading/ReadingFrames.h"
#include "reading/ReadingPlan.h"

#include "PythonDocs.h"

// The paced reader cuts a document into frames when it opens it, after building its plan; the
// frames should cost no more than the plan. Corpus: the Python documentation (PythonDocs.h).
// Anchor in the same run: BM_ReadingPlanBuild (ReadingPlanBench.cpp), the plan alone over the
// same documents. MB/s counts the bytes of the blocks' text.

namespace {

using namespace nivlet;

const bench::PythonDocs& framesCorpus() { return bench::pythonDocs(); }

void framesReport(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(framesCorpus().text.size()));
}

// What a reader waits for: the plan, then its frames.
void BM_ReadingPlanThenFrames(benchmark::State& state) {
    if (!framesCorpus().error.empty()) return state.SkipWithError(framesCorpus().error.c_str());
    std::int64_t frames = 0;
    for (auto _ : state) {
        frames = 0;
        for (const Document& d : framesCorpus().documents)
            frames += static_cast<std::int64_t>(ReadingFrames::frames(ReadingPlan(d)).size());
    }
    framesReport(state);
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_ReadingPlanThenFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frames alone, over plans built beforehand.
void BM_ReadingFramesOfBuiltPlans(benchmark::State& state) {
    if (!framesCorpus().error.empty()) return state.SkipWithError(framesCorpus().error.c_str());
    static const std::vector<ReadingPlan> plans = [] {
        std::vector<ReadingPlan> out;
        for (const Document& d : framesCorpus().documents) out.emplace_back(d);
        return out;
    }();
    std::int64_t tokens = 0;
    for (auto _ : state) {
        tokens = 0;
        for (const ReadingPlan& plan : plans)
            tokens += static_cast<std::int64_t>(ReadingFrames::index(ReadingFrames::frames(plan)).size());
    }
    framesReport(state);
    state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_ReadingFramesOfBuiltPlans)->Unit(benchmark::kMillisecond)->UseRealTime();

// The lexicon tagger's share: every block's text tagged once.
void BM_LexiconTagging(benchmark::State& state) {
    if (!framesCorpus().error.empty()) return state.SkipWithError(framesCorpus().error.c_str());
    std::vector<icu::UnicodeString> texts;
    for (const Document& d : framesCorpus().documents)
        for (const Block& block : d.blocks)
            if (block.isReadable()) texts.push_back(Text::toUTF16(block.text()));
    LexiconTagger tagger;
    for (auto _ : state)
        for (const auto& text : texts) {
            tagger.setText(std::u16string_view(text.getBuffer(), static_cast<std::size_t>(text.length())));
            benchmark::DoNotOptimize(tagger.lexicalClass(0));
        }
    framesReport(state);
}
BENCHMARK(BM_LexiconTagging)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
