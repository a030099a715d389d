// The planner's and the summary writer's prompts over real pages nobody on the team wrote: the
// reStructuredText sources of Python's documentation (Debian's python3-doc), imported as plain
// text.

#include <gtest/gtest.h>

#include "writers/SectionPlanner.h"
#include "writers/SummaryWriter.h"
#include "model/PlainTextImporter.h"
#include "support/CorpusFiles.h"

namespace nivlet::planner_python_docs_test {
namespace {

const ReadingPlan::Options usual(600, 150, 900);

// Every eighth page, so the sanitised build reads a spread of them in a few seconds.
std::vector<Document> samplePages() {
    std::vector<Document> pages;
    const auto files = test::pythonDocumentationSources();
    for (std::size_t i = 0; i < files.size(); i += 8)
        pages.emplace_back(UUID::random(), files[i].stem().string(), Source(Source::Kind::file), 0,
                           PlainTextImporter::blocks(test::readFile(files[i])));
    return pages;
}

std::size_t occurrences(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

TEST(PlannerPythonDocsTest, PlannerPromptsLabelEveryCandidateOnceAndInOrder) {
    const std::vector<Document> pages = samplePages();
    if (pages.empty()) GTEST_SKIP() << "no Python documentation sources (install python3-doc)";
    std::size_t planned = 0;
    for (const Document& page : pages) {
        if (!SectionPlanner::shouldPlan(page, usual)) continue;
        ++planned;
        const ReadingPlan plan(page, usual, false);
        const auto candidates = plan.breakCandidates();
        const std::string prompt = SectionPlanner::prompt(plan, candidates);
        std::size_t after = 0;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const std::string label = SectionPlanner::label(i + 1, candidates[i]);
            const auto at = prompt.find(label);
            ASSERT_NE(at, std::string::npos) << page.title << " " << label;
            EXPECT_EQ(occurrences(prompt, label), 1u) << page.title << " " << label;
            EXPECT_GE(at, after) << page.title << " " << label;
            after = at;
        }
        EXPECT_TRUE(prompt.ends_with(" " + std::to_string(candidates.back().words) + "\n")) << page.title;
    }
    EXPECT_GT(planned, 20u);
}

TEST(PlannerPythonDocsTest, SummaryPromptsShowOnlySentencesOfThePage) {
    const std::vector<Document> pages = samplePages();
    if (pages.empty()) GTEST_SKIP() << "no Python documentation sources (install python3-doc)";
    for (const Document& page : pages) {
        if (!SummaryWriter::shouldWrite(page)) continue;
        const ReadingPlan plan(page, usual, true);
        const SummaryWriter::Digest digest = SummaryWriter::digest(plan);
        EXPECT_FALSE(digest.shown.empty()) << page.title;
        for (const std::string& id : digest.shown) {
            const ReadingPlan::Sentence* sentence = plan.sentence(id);
            ASSERT_NE(sentence, nullptr) << page.title << " " << id;
            EXPECT_EQ(occurrences(digest.prompt, "\n[" + id + "] " + sentence->text + "\n") +
                          (digest.prompt.ends_with("\n[" + id + "] " + sentence->text) ? 1 : 0),
                      1u)
                << page.title << " " << id;
        }
        // The whole text shows each sentence once, in order.
        const std::string whole = SummaryWriter::wholeText(plan);
        std::size_t after = 0;
        for (const ReadingPlan::Sentence& sentence : plan.sentences) {
            const auto at = whole.find("\n[" + sentence.id + "] ", after);
            ASSERT_NE(at, std::string::npos) << page.title << " " << sentence.id;
            after = at + 1;
        }
    }
}

}  // namespace
}  // namespace nivlet::planner_python_docs_test
