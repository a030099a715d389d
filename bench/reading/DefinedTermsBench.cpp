#include <benchmark/benchmark.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "reading/ReadingPlan.h"

#include "PythonDocs.h"

// Term uses are collected whenever a planned document opens: every term a section defines is
// searched in each later section, block by block, until its first whole-word use, ignoring case
// and accents (ICU collation search). Corpus: the Python documentation (PythonDocs.h), each file
// given a stored section plan of its own sized sections, each section defining up to three of
// its longer words. Anchor: the same searches (each defined term in each later section's text
// blocks, up to its first hit) as a plain std::search over text lower-cased beforehand, with no
// accents and no word bounds.

namespace {

using namespace nivlet;

struct Planned {
    std::vector<ReadingPlan> plans;
    // Per plan, per section: the lower-cased texts of its word blocks outside headings, and the
    // lower-cased terms it defines that no earlier section defined.
    std::vector<std::vector<std::vector<std::string>>> sectionTexts;
    std::vector<std::vector<std::vector<std::string>>> sectionTerms;
    std::int64_t bytes = 0;
};

// Up to three words of seven letters or more from the section's sentences, each with the
// sentence it stands in.
std::vector<SectionPlan::Term> termsOf(const ReadingPlan& plan, const ReadingPlan::Section& section) {
    std::vector<SectionPlan::Term> out;
    std::set<std::string> taken;
    for (std::int64_t s = section.sentences.lower; s < section.sentences.upper && out.size() < 3; ++s) {
        for (const std::string& word : alphanumericWords(plan.sentences[s].text)) {
            if (word.size() < 7 || !taken.insert(Text::lowercased(word)).second) continue;
            out.push_back({word, *plan.anchor(plan.sentences[s])});
            break;
        }
    }
    return out;
}

const Planned& planned() {
    static const Planned made = [] {
        Planned p;
        const ReadingPlan::Options options(600, 1, 1'000'000);
        for (const Document& d : bench::pythonDocs().documents) {
            const ReadingPlan bare(d, options);
            const auto candidates = bare.breakCandidates();
            SectionPlan stored{{}, "bench", 0};
            for (const auto& section : bare.sections) {
                const auto end = std::find_if(candidates.begin(), candidates.end(),
                                              [&](const auto& c) { return c.end == section.tokens.upper; });
                if (end == candidates.end()) break;
                SectionPlan::Section s;
                s.end = end->anchor;
                s.terms = termsOf(bare, section);
                stored.sections.push_back(std::move(s));
            }
            Document withPlan = d;
            withPlan.sectionPlan = std::move(stored);
            ReadingPlan plan(std::move(withPlan), options);
            if (!plan.isPlanned || plan.sections.size() < 2) continue;

            std::vector<std::vector<std::string>> texts, terms;
            std::set<std::string> defined;
            for (const auto& section : plan.sections) {
                std::vector<std::string> blockTexts;
                for (std::int64_t b = section.blocks.lower; b < section.blocks.upper; ++b) {
                    const Block& block = plan.document.blocks[b];
                    if (!block.isReadable() || block.isHeading()) continue;
                    blockTexts.push_back(Text::lowercased(block.text()));
                    p.bytes += static_cast<std::int64_t>(block.text().size());
                }
                std::vector<std::string> own;
                for (const auto& term : section.terms)
                    if (defined.insert(Text::lowercased(term.term)).second) own.push_back(Text::lowercased(term.term));
                texts.push_back(std::move(blockTexts));
                terms.push_back(std::move(own));
            }
            p.sectionTexts.push_back(std::move(texts));
            p.sectionTerms.push_back(std::move(terms));
            p.plans.push_back(std::move(plan));
        }
        return p;
    }();
    return made;
}

void termsReport(benchmark::State& state, const Planned& p, std::int64_t uses) {
    state.SetBytesProcessed(state.iterations() * p.bytes);
    state.counters["documents"] = static_cast<double>(p.plans.size());
    state.counters["uses"] = static_cast<double>(uses);
}

void BM_TermUses(benchmark::State& state) {
    if (!bench::pythonDocs().error.empty()) return state.SkipWithError(bench::pythonDocs().error.c_str());
    std::vector<ReadingPlan> plans = planned().plans;
    std::int64_t uses = 0;
    for (auto _ : state) {
        uses = 0;
        for (ReadingPlan& plan : plans) {
            plan.collectTermUses();
            uses += static_cast<std::int64_t>(plan.termUses.size());
        }
    }
    termsReport(state, planned(), uses);
}
BENCHMARK(BM_TermUses)->Unit(benchmark::kMillisecond);

void BM_TermUsesFoldedSearchAnchor(benchmark::State& state) {
    if (!bench::pythonDocs().error.empty()) return state.SkipWithError(bench::pythonDocs().error.c_str());
    const Planned& p = planned();
    std::int64_t uses = 0;
    for (auto _ : state) {
        uses = 0;
        for (std::size_t d = 0; d < p.plans.size(); ++d) {
            const auto& texts = p.sectionTexts[d];
            const auto& terms = p.sectionTerms[d];
            for (std::size_t s = 1; s < texts.size(); ++s)
                for (std::size_t t = 0; t < s; ++t)
                    for (const std::string& term : terms[t])
                        uses += std::any_of(texts[s].begin(), texts[s].end(), [&](const std::string& text) {
                            return std::search(text.begin(), text.end(), term.begin(), term.end()) != text.end();
                        });
        }
        benchmark::DoNotOptimize(uses);
    }
    termsReport(state, p, uses);
}
BENCHMARK(BM_TermUsesFoldedSearchAnchor)->Unit(benchmark::kMillisecond);

}  // namespace
