#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "writers/SectionPlanner.h"
#include "writers/SummaryWriter.h"
#include "../reading/PythonDocs.h"

// What the section planner and the summary writer do before and after their one model call:
// build the prompt of a document (its reading plan included: the app has none at hand when it
// asks) and prove a model's plan by building the reading plan again with it. Corpus: the Python
// documentation (bench/reading/PythonDocs.h). Anchors, run with these rows: `BM_ICUSentenceLoop`
// of ReadingPlanBench.cpp, a bare loop of ICU's sentence break iterator over the same text (the
// floor of any pass that cuts it into sentences), and the reading plan of the 30,000-word
// document built alone.

namespace {

using namespace nivlet;

const ReadingPlan::Options usual(600, 150, 900);

const bench::PythonDocs& plannerCorpus() { return bench::pythonDocs(); }

void plannerReport(benchmark::State& state, std::int64_t promptBytes) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(plannerCorpus().text.size()));
    state.counters["documents"] = static_cast<double>(plannerCorpus().documents.size());
    state.counters["prompt MB"] = static_cast<double>(promptBytes) / 1e6;
}

// The pages the planner would plan, built once for the rows that time the prompt alone.
const std::vector<ReadingPlan>& plannedPlans() {
    static const std::vector<ReadingPlan> plans = [] {
        std::vector<ReadingPlan> made;
        for (const Document& d : plannerCorpus().documents)
            if (SectionPlanner::shouldPlan(d, usual)) made.emplace_back(d, usual, false);
        return made;
    }();
    return plans;
}

void BM_PlannerPrompt(benchmark::State& state) {
    if (!plannerCorpus().error.empty()) return state.SkipWithError(plannerCorpus().error.c_str());
    const bool withPlans = state.range(0) == 1;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        if (withPlans) {
            for (const Document& d : plannerCorpus().documents) {
                if (!SectionPlanner::shouldPlan(d, usual)) continue;
                const ReadingPlan plan(d, usual, false);
                bytes += static_cast<std::int64_t>(SectionPlanner::prompt(plan, plan.breakCandidates()).size());
            }
        } else {
            for (const ReadingPlan& plan : plannedPlans())
                bytes += static_cast<std::int64_t>(SectionPlanner::prompt(plan, plan.breakCandidates()).size());
        }
    }
    plannerReport(state, bytes);
    state.counters["planned"] = static_cast<double>(plannedPlans().size());
}
BENCHMARK(BM_PlannerPrompt)->ArgName("withPlans")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole-text prompt (range 0) or the digest (range 1) of every page, plans built each time.
void BM_SummaryPrompt(benchmark::State& state) {
    if (!plannerCorpus().error.empty()) return state.SkipWithError(plannerCorpus().error.c_str());
    const bool digest = state.range(0) == 1;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const Document& d : plannerCorpus().documents) {
            const ReadingPlan plan(d, usual, true);
            if (plan.sentences.empty()) continue;
            bytes += static_cast<std::int64_t>(digest ? SummaryWriter::digest(plan).prompt.size()
                                                      : SummaryWriter::wholeText(plan).size());
        }
    }
    plannerReport(state, bytes);
}
BENCHMARK(BM_SummaryPrompt)->ArgName("digest")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 30,000-word document of 50 paragraphs and a reply cutting it at every paragraph: what
// `outcome(reply:…)` does after the call, the proof by re-planning included.
struct Proof {
    Document document;
    std::unique_ptr<ReadingPlan> plan;
    std::vector<ReadingPlan::BreakCandidate> candidates;
    std::vector<SectionPlanner::Reply::Section> reply;
};

const Proof& proof() {
    static const Proof made = [] {
        Proof p;
        std::vector<Block> blocks;
        for (int b = 1; b <= 50; ++b) {
            std::string text;
            for (int w = 0; w < 600; ++w)
                text += std::string(w == 0 ? "" : " ") + (w % 12 == 0 ? "Rivers" : "carry") + (w % 12 == 11 ? "." : "");
            blocks.emplace_back("b" + std::to_string(b), Block::Kind::paragraph(), std::vector<Run>{Run(text)});
        }
        p.document = Document(UUID::random(), "Rivers", Source(Source::Kind::paste), 0, std::move(blocks));
        p.plan = std::make_unique<ReadingPlan>(p.document, usual, false);
        p.candidates = p.plan->breakCandidates();
        for (std::size_t i = 0; i < p.candidates.size(); ++i) {
            SectionPlanner::Reply::Section section;
            section.end = static_cast<std::int64_t>(i) + 1;
            section.title = "Part " + std::to_string(i + 1);
            section.keyIdeas = {{"Rivers carry.", "Rivers carry carry carry carry"}};
            section.terms = std::vector<SectionPlanner::Reply::Term>{{"rivers", "Rivers carry carry carry"}};
            section.genre = Genre::essay;
            p.reply.push_back(std::move(section));
        }
        return p;
    }();
    return made;
}

void BM_PlanProof30000(benchmark::State& state) {
    const Proof& p = proof();
    std::int64_t sections = 0;
    for (auto _ : state) {
        const SectionPlanner::Outcome outcome = SectionPlanner::outcome(p.reply, *p.plan, p.candidates, "m", 0);
        sections = static_cast<std::int64_t>(outcome.plan.sections.size());
        benchmark::DoNotOptimize(sections);
    }
    state.counters["words"] = static_cast<double>(p.plan->wordCount());
    state.counters["sections"] = static_cast<double>(sections);
}
BENCHMARK(BM_PlanProof30000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor: the reading plan of the same document built alone.
void BM_PlanProofAnchorReadingPlan30000(benchmark::State& state) {
    const Proof& p = proof();
    for (auto _ : state) {
        const ReadingPlan plan(p.document, usual, false);
        benchmark::DoNotOptimize(plan.tokens.size());
    }
    state.counters["words"] = static_cast<double>(p.plan->wordCount());
}
BENCHMARK(BM_PlanProofAnchorReadingPlan30000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
