#include "nivlet-library/PlanCommands.h"

#include <gtest/gtest.h>

#include <sstream>

#include "writers/PlannedDocuments.h"
#include "writers/SectionPlanner.h"
#include "writers/SummaryWriter.h"
#include "support/FakeEngine.h"
#include "support/FixedDates.h"
#include "support/TempFolder.h"

namespace nivlet::plan_commands_test {
namespace {

using test::FakeEngine;
using tools::PlanWork;

using test::december;

struct PlanCommandsTest : ::testing::Test {
    test::TempFolder folder;
    LibraryStore store{folder.path() / "library.sqlite", [] { return december; }};
    Document document = [] {
        Document made = test::wordsDocument(2500);
        made.id = UUID::random();
        made.title = "Words";
        return made;
    }();
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();

    void SetUp() override { store.save(LibraryEntry(document, 0, std::nullopt, std::nullopt)); }

    struct Ran {
        int status;
        std::string out, err;
    };
    Ran run(PlanWork work) {
        std::ostringstream out, err;
        const int status = tools::runPlanJob(store, {work, document.id, "m", false}, FakeEngine::connection(engine),
                                             out, err);
        return {status, out.str(), err.str()};
    }
    Document stored() { return store.loadEntry(document.id)->document; }
};

TEST_F(PlanCommandsTest, PrintsThePromptsWithoutCallingTheModel) {
    const ReadingPlan plan(document, ReadingPlan::Options(600, 150, 900), false);
    const Ran planPrompt = run(PlanWork::planPrompt);
    EXPECT_EQ(planPrompt.status, 0);
    EXPECT_EQ(planPrompt.out, SectionPlanner::prompt(plan, plan.breakCandidates()));
    const Ran summaryPrompt = run(PlanWork::summaryPrompt);
    EXPECT_EQ(summaryPrompt.status, 0);
    EXPECT_EQ(summaryPrompt.out, SummaryWriter::wholeText(ReadingPlan(document, ReadingPlan::Options(), true)) + "\n");
    EXPECT_TRUE(engine->requests().empty());
}

TEST_F(PlanCommandsTest, PlansAndSummarisesThroughTheConnectionAndStoresTheResult) {
    engine->repliesWithFixture("section-plan-2500.json");
    const Ran planned = run(PlanWork::plan);
    EXPECT_EQ(planned.status, 0) << planned.err;
    EXPECT_TRUE(planned.out.starts_with("1  Opening words  (essay, ends in b2)\n  - Words open the text.\n"))
        << planned.out;
    EXPECT_TRUE(planned.out.ends_with("merged 0, terms dropped 0, shapes dropped 0\nstored\n")) << planned.out;
    ASSERT_TRUE(stored().sectionPlan);
    EXPECT_EQ(stored().sectionPlan->sections.size(), 5u);
    EXPECT_TRUE(ReadingPlan(stored(), ReadingPlan::Options(), true).isPlanned);

    engine->replies(R"({"gist": "What do words do? They follow.", "takeaways": [{"text": "Words go on.", "evidence": "s2"},
                        {"text": "A heading never bears one.", "evidence": "s9999"}]})");
    const Ran summarised = run(PlanWork::summarize);
    EXPECT_EQ(summarised.status, 0) << summarised.err;
    EXPECT_EQ(summarised.out, "gist: What do words do? They follow.\n- Words go on. [s2]\nstored\n");
    ASSERT_TRUE(stored().salience);
    EXPECT_EQ(stored().salience->takeaways, (std::vector<Salience::Takeaway>{{"Words go on.", "s2"}}));
    EXPECT_TRUE(stored().sectionPlan) << "the plan stays";
}

// A summary reply of which nothing can be kept (no gist, no takeaway whose evidence holds)
// replaces nothing: the stored summary stays, and the command says so and fails.
TEST_F(PlanCommandsTest, AReplyThatKeepsNothingLeavesTheStoredSummary) {
    const std::vector<std::pair<const char*, std::string>> empties = {
        {"empty", R"({"gist": "", "takeaways": []})"},
        {"every takeaway refused", R"({"gist": " ", "takeaways": [{"text": "Made up.", "evidence": "s9999"},
                                       {"text": "Also made up.", "evidence": "nowhere"}]})"},
    };
    for (const auto& [name, reply] : empties) {
        engine->replies(reply);
        const Ran first = run(PlanWork::summarize);
        EXPECT_EQ(first.status, 1) << name;
        EXPECT_EQ(first.err, "nivlet-library: the model gave no usable summary; nothing stored\n") << name;
        EXPECT_FALSE(stored().salience) << name;
    }
    engine->replies(R"({"gist": "What do words do? They follow.", "takeaways": [{"text": "Words go on.", "evidence": "s2"}]})");
    ASSERT_EQ(run(PlanWork::summarize).status, 0);
    const Salience good = *stored().salience;
    for (const auto& [name, reply] : empties) {
        engine->replies(reply);
        const Ran again = run(PlanWork::summarize);
        EXPECT_EQ(again.status, 1) << name;
        EXPECT_EQ(again.out, "") << name;
        EXPECT_EQ(again.err, "nivlet-library: the model gave no usable summary; the stored one is kept\n") << name;
        EXPECT_EQ(*stored().salience, good) << name;
    }
}

TEST_F(PlanCommandsTest, SaysWhyNothingWasStored) {
    engine->replies(R"({"sections": [{"end": 3, "title": "x", "key_ideas": [], "genre": "news"}]})")
        .fails(ModelError::refused());
    const Ran badPlan = run(PlanWork::plan);
    EXPECT_EQ(badPlan.status, 1);
    EXPECT_EQ(badPlan.err, "nivlet-library: Unusable section plan: the last section does not end at the end of the text\n");
    const Ran refused = run(PlanWork::summarize);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.starts_with("nivlet-library: ")) << refused.err;
    EXPECT_FALSE(stored().sectionPlan);
    EXPECT_FALSE(stored().salience);

    Document tooShort = test::wordsDocument(100);
    tooShort.id = UUID::random();
    store.save(LibraryEntry(tooShort, 0, std::nullopt, std::nullopt));
    std::ostringstream out, err;
    EXPECT_EQ(tools::runPlanJob(store, {PlanWork::planPrompt, tooShort.id, "m", false}, FakeEngine::connection(engine),
                                out, err),
              1);
    EXPECT_EQ(err.str(), "nivlet-library: Too short to plan sections\n");
}

}  // namespace
}  // namespace nivlet::plan_commands_test
