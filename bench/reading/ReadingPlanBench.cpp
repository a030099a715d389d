#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/locid.h>

#include "platform/Text.h"
#include "reading/ReadingPlan.h"
#include "system/Subprocess.h"

#include "PythonDocs.h"

// A reading plan is built every time a document is opened, so its cost is the wait a reader
// feels before the first section shows. Corpus: the Python documentation (PythonDocs.h). Anchors
// over the same text, the blocks' texts joined by blank lines: GNU `wc -w` (a child process fed on
// standard input, its start included) and a bare loop of ICU's sentence break iterator, the floor
// of the sentence pass. MB/s counts the bytes of that text over wall time (the child's work is not
// this process's CPU time).

namespace {

using namespace nivlet;

using PlanCorpus = bench::PythonDocs;
const PlanCorpus& planCorpus() { return bench::pythonDocs(); }

void planReport(benchmark::State& state, const PlanCorpus& c) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.text.size()));
    state.counters["documents"] = static_cast<double>(c.documents.size());
}

void BM_ReadingPlanBuild(benchmark::State& state) {
    const PlanCorpus& c = planCorpus();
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
    planReport(state, c);
    state.counters["words"] = static_cast<double>(words);
    state.counters["sentences"] = static_cast<double>(sentences);
    state.counters["sections"] = static_cast<double>(sections);
}
BENCHMARK(BM_ReadingPlanBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: ICU's sentence iterator over the whole text, nothing kept but a count.
void BM_ICUSentenceLoop(benchmark::State& state) {
    const PlanCorpus& c = planCorpus();
    if (!c.error.empty()) return state.SkipWithError(c.error.c_str());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaker(
        icu::BreakIterator::createSentenceInstance(icu::Locale("en@ss=standard"), status));
    if (U_FAILURE(status)) return state.SkipWithError("no sentence break iterator");
    std::int64_t sentences = 0;
    for (auto _ : state) {
        const icu::UnicodeString text = Text::toUTF16(c.text);
        breaker->setText(text);
        sentences = 0;
        for (auto at = breaker->first(); at != icu::BreakIterator::DONE; at = breaker->next()) ++sentences;
        benchmark::DoNotOptimize(sentences);
    }
    planReport(state, c);
    state.counters["sentences"] = static_cast<double>(sentences - 1);
}
BENCHMARK(BM_ICUSentenceLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WcWordsAnchor(benchmark::State& state) {
    const PlanCorpus& c = planCorpus();
    if (!c.error.empty()) return state.SkipWithError(c.error.c_str());
    const Bytes input(c.text.begin(), c.text.end());
    double words = 0;
    for (auto _ : state) {
        const auto out = Subprocess::run("/usr/bin/wc", {"-w"}, std::nullopt, std::nullopt, input, 60);
        words = std::stod(std::string(out.stdout.begin(), out.stdout.end()));
    }
    planReport(state, c);
    state.counters["words"] = words;
}
BENCHMARK(BM_WcWordsAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every highlight and margin note of a document settles when the document opens. Ranges: one
// per sentence of the corpus's first documents (about 3 MB of their text). Unchanged: the place still reads as the quote (the common path).
// Edited: a word added at the start of every block, so each range searches its block for its quote.
struct Anchored {
    std::vector<ReadingPlan> plans;
    std::vector<std::vector<WordRange>> ranges;
    std::int64_t count = 0;
};

const Anchored& anchored(bool edited) {
    static const auto make = [](bool edit) {
        Anchored a;
        std::size_t bytes = 0;
        for (const Document& d : planCorpus().documents) {
            if (bytes > 3'000'000) break;
            for (const Block& block : d.blocks) bytes += block.text().size();
            const ReadingPlan plan(d);
            std::vector<WordRange> ranges;
            for (std::int64_t s = 0; s < static_cast<std::int64_t>(plan.sentences.size()); ++s)
                ranges.push_back(*plan.wordRangeOfSentence(s));
            a.count += static_cast<std::int64_t>(ranges.size());
            a.ranges.push_back(std::move(ranges));
            Document changed = d;
            if (edit)
                for (Block& block : changed.blocks)
                    if (block.isReadable() && !block.runs.empty()) block.runs.front().text.insert(0, "Also ");
            a.plans.emplace_back(std::move(changed));
        }
        return a;
    };
    static const Anchored same = make(false);
    static const Anchored moved = make(true);
    return edited ? moved : same;
}

void BM_WordRangeSettle(benchmark::State& state) {
    if (!planCorpus().error.empty()) return state.SkipWithError(planCorpus().error.c_str());
    const Anchored& a = anchored(state.range(0) != 0);
    std::int64_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (std::size_t d = 0; d < a.plans.size(); ++d)
            for (const WordRange& range : a.ranges[d]) found += range.settled(a.plans[d]).has_value();
    }
    state.SetItemsProcessed(state.iterations() * a.count);
    state.counters["ranges"] = static_cast<double>(a.count);
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_WordRangeSettle)->ArgName("edited")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
