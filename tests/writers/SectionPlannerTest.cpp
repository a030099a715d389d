#include "writers/SectionPlanner.h"

#include <gtest/gtest.h>

#include "writers/PlannedDocuments.h"
#include "platform/Text.h"
#include "support/FakeEngine.h"

namespace nivlet::section_planner_test {
namespace {

using test::FakeEngine;

const ReadingPlan::Options usual(600, 150, 900);

struct SectionPlannerTest : ::testing::Test {
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    SectionPlanner planner{FakeEngine::connection(engine), "model", nullptr, usual};
};

std::string promptOf(const Document& document, const ReadingPlan::Options& options = usual) {
    const ReadingPlan plan(document, options, false);
    return SectionPlanner::prompt(plan, plan.breakCandidates());
}

TEST_F(SectionPlannerTest, PlansOnlyTextsOfAPlannableLength) {
    Document page = test::wordsDocument(1000);
    page.generated = GeneratedPage("Why?", std::nullopt, std::nullopt, "claude", "m", "page", 0, std::nullopt);
    struct Row {
        Document document;
        bool plans;
        std::optional<SectionPlanError> refusal;
    };
    const std::vector<Row> rows = {
        {test::wordsDocument(299), false, SectionPlanError::tooShort()},
        {test::wordsDocument(300), true, std::nullopt},
        {test::wordsDocument(30000, 600), true, std::nullopt},
        {test::wordsDocument(30001, 600), false, SectionPlanError::tooLong()},
        {page, false, std::nullopt},
    };
    for (const Row& row : rows) {
        const std::int64_t words = row.document.wordCount();
        EXPECT_EQ(SectionPlanner::shouldPlan(row.document, usual), row.plans) << words;
        if (!row.refusal) continue;
        try {
            planner.outcome(row.document);
            ADD_FAILURE() << words << " words were planned";
        } catch (const SectionPlanError& error) {
            EXPECT_EQ(error, *row.refusal) << words;
        }
    }
    EXPECT_TRUE(engine->requests().empty());
}

TEST_F(SectionPlannerTest, ATextWithoutFittingBreaksIsRefusedBeforeAnyCall) {
    // 100 words, then one sentence of 1,900 words: the only breaks come after 100 and 2,000 words.
    const Document document =
        test::documentOf({test::para("b1", test::words(100)), test::para("b2", test::words(1900, 1900))});
    const ReadingPlan plan(document, usual, false);
    std::vector<std::int64_t> words;
    for (const auto& candidate : plan.breakCandidates()) words.push_back(candidate.words);
    ASSERT_EQ(words, (std::vector<std::int64_t>{100, 2000}));
    EXPECT_FALSE(SectionPlanner::breaksFit(plan.breakCandidates(), 150, 900));
    try {
        planner.outcome(document);
        ADD_FAILURE();
    } catch (const SectionPlanError& error) {
        EXPECT_EQ(error, SectionPlanError::invalid("no breaks fit the section sizes"));
    }
    EXPECT_TRUE(engine->requests().empty());
}

TEST(SectionPlannerFitTest, BreaksFitWhenSomeCutKeepsEverySectionWithinTheLimits) {
    const auto candidates = [](const std::vector<std::int64_t>& words) {
        std::vector<ReadingPlan::BreakCandidate> made;
        for (const std::int64_t w : words) made.push_back({w, w, {}});
        return made;
    };
    EXPECT_TRUE(SectionPlanner::breaksFit(candidates({100, 200, 400}), 150, 900));     // 200 | 200
    EXPECT_TRUE(SectionPlanner::breaksFit(candidates({300, 1100, 1300}), 150, 900));   // 300 | 800 | 200
    EXPECT_FALSE(SectionPlanner::breaksFit(candidates({100, 1000, 1100}), 150, 900));  // nothing ends before 1000
    EXPECT_FALSE(SectionPlanner::breaksFit(candidates({100, 2000}), 150, 900));
    EXPECT_FALSE(SectionPlanner::breaksFit({}, 150, 900));
    EXPECT_TRUE(SectionPlanner::breaksFit(candidates({500, 1000}), 400, 500));
}

TEST(SectionPlannerOptionsTest, SizesOutsideTheLimitsAreRefused) {
    for (const auto& [min, max, refused] : std::vector<std::tuple<std::int64_t, std::int64_t, bool>>{
             {0, 10, true}, {20, 10, true}, {15001, 20000, true}, {-5, 10, true}, {1, 1, false}, {15000, 15000, false}}) {
        const auto make = [&] {
            SectionPlanner(ModelConnection::apiKey("k"), "m", nullptr, ReadingPlan::Options(600, min, max));
        };
        if (refused) EXPECT_THROW(make(), ConfigurationError) << min << " " << max;
        else EXPECT_NO_THROW(make()) << min << " " << max;
    }
}

TEST(SectionPlannerPromptTest, SystemPromptAndSchemaAreTheWrittenOnes) {
    EXPECT_EQ(Text::graphemeCount(SectionPlanner::systemPrompt()), 2843u);
    EXPECT_NE(SectionPlanner::systemPrompt().find("[c7 \u00b7 1240]"), std::string::npos);
    EXPECT_EQ(SectionPlanner::schema(), json::parse(R"({
      "type": "object", "additionalProperties": false, "required": ["sections"],
      "properties": {"sections": {"type": "array", "items": {
        "type": "object", "additionalProperties": false,
        "required": ["end", "title", "key_ideas", "terms", "shape", "genre"],
        "properties": {
          "end": {"type": "integer"},
          "title": {"type": "string"},
          "key_ideas": {"type": "array", "items": {"type": "object", "additionalProperties": false,
            "required": ["idea", "sentence"], "properties": {"idea": {"type": "string"}, "sentence": {"type": "string"}}}},
          "terms": {"type": "array", "items": {"type": "object", "additionalProperties": false,
            "required": ["term", "sentence"], "properties": {"term": {"type": "string"}, "sentence": {"type": "string"}}}},
          "shape": {"type": "object", "additionalProperties": false, "required": ["kind", "sentence"],
            "properties": {"kind": {"type": "string", "enum": ["table", "steps", "chain", "none"]},
                           "sentence": {"type": "string"}}},
          "genre": {"type": "string",
                    "enum": ["news", "essay", "textbook", "narrative", "technical", "ai_reply", "other"]}}}}}})"));
}

TEST(SectionPlannerPromptTest, SizeRulesCountTheRoomForSections) {
    const std::vector<std::string> rules = SectionPlanner::sizeRules(2500, 600, 150, 900);
    ASSERT_EQ(rules.size(), 4u);
    EXPECT_EQ(rules[0], "Every section has at least 150 and at most 900 words. Aim for about 600 where the ideas allow.");
    EXPECT_EQ(rules[2], "A part under 150 words joins the section before or after it.");
    EXPECT_EQ(rules[3], "This text has 2500 words: room for 3 to 16 sections.");
    EXPECT_EQ(SectionPlanner::sizeRules(900, 450, 400, 500)[3], "This text has 900 words: room for 2 sections.");
    EXPECT_EQ(SectionPlanner::sizeRules(300, 600, 150, 900)[3], "This text has 300 words: room for 1 to 2 sections.");
}

TEST(SectionPlannerPromptTest, MarkersAndCardTexts) {
    const std::vector<std::pair<Block::Kind, std::string>> markers = {
        {Block::Kind::heading(0), "# "},         {Block::Kind::heading(3), "### "},
        {Block::Kind::listItem(2, 3), "    3. "}, {Block::Kind::listItem(0), "- "},
        {Block::Kind::listItem(-1), "- "},       {Block::Kind::quote(), "> "},
        {Block::Kind::paragraph(), ""},          {Block::Kind::code("c"), ""},
    };
    for (const auto& [kind, marker] : markers) EXPECT_EQ(SectionPlanner::marker(kind), marker) << marker;

    EXPECT_EQ(SectionPlanner::cardText(Block("b1", Block::Kind::table({{"Year", "Floods"}, {"1901", "3"}}))),
              "Year | Floods\n1901 | 3");
    EXPECT_EQ(SectionPlanner::cardText(Block("b1", Block::Kind::image("A mill"), {nivlet::Run("ignored")})), "A mill");
    EXPECT_EQ(SectionPlanner::cardText(Block("b1", Block::Kind::code("py"), {nivlet::Run("print(1)")})), "print(1)");
}

TEST(SectionPlannerPromptTest, PromptLabelsEveryCandidateWhereItFalls) {
    Document document = test::documentOf({
        test::heading("b1", 1, "Rivers"),
        test::para("b2", "The river floods in spring. Farmers wait."),
        test::block("b3", Block::Kind::listItem(1, 2), {nivlet::Run("Plant late.")}),
        test::block("b4", Block::Kind::quote(), {nivlet::Run("Water is life.")}),
        test::block("b5", Block::Kind::table({{"Year", "Floods"}, {"1901", "3"}})),
        test::block("b6", Block::Kind::separator()),
        test::block("b7", Block::Kind::code("python"), {nivlet::Run("print(1)")}),
    });
    document.title = "Valley";
    document.source = Source(Source::Kind::web, "Safari");
    EXPECT_EQ(promptOf(document),
              "Document: Valley\n"
              "Source: web \u00b7 Safari\n"
              "13 words \u00b7 5 candidates \u00b7 sections of 150 to 900 words, target 600\n"
              "\n"
              "- Every section has at least 150 and at most 900 words. Aim for about 600 where the ideas allow.\n"
              "- A section's size is the words before its end candidate minus the words before the previous "
              "section's end. A section ending at a candidate with 1240 words before it, after a section ending at "
              "one with 610, has 630 words.\n"
              "- A part under 150 words joins the section before or after it.\n"
              "- This text has 13 words: room for 1 section.\n"
              "\n"
              "# Rivers\n"
              "\n"
              "The river floods in spring. Farmers wait. [c1 \u00b7 8]\n"
              "\n"
              "  2. Plant late. [c2 \u00b7 10]\n"
              "\n"
              "> Water is life. [c3 \u00b7 13]\n"
              "\n"
              "[Table \u00b7 2 rows]\n"
              "Year | Floods\n"
              "1901 | 3 [c4 \u00b7 13]\n"
              "\n"
              "---\n"
              "\n"
              "[python code]\n"
              "print(1) [c5 \u00b7 13]\n"
              "\n"
              "Candidates, with the words before each: c1 8, c2 10, c3 13, c4 13, c5 13\n");
}

TEST(SectionPlannerPromptTest, ALongParagraphCarriesItsInnerLabelAfterItsSentence) {
    const Document document = test::documentOf({test::para(
        "b1", "One two three four five. Six seven eight nine ten. Eleven twelve thirteen fourteen fifteen.")});
    const ReadingPlan plan(document, ReadingPlan::Options(8, 2, 10), false);
    std::vector<ReadingPlan::BreakCandidate> candidates = plan.breakCandidates();
    ASSERT_EQ(candidates.size(), 3u);        // after each sentence of a block over the maximum
    candidates.erase(candidates.begin() + 1);  // keep the one after the first sentence and the block's end
    const std::string prompt = SectionPlanner::prompt(plan, candidates);
    EXPECT_NE(prompt.find("\n\nOne two three four five. [c1 \u00b7 5] Six seven eight nine ten. Eleven twelve "
                          "thirteen fourteen fifteen. [c2 \u00b7 15]\n\n"),
              std::string::npos)
        << prompt;
}

TEST(SectionPlannerPromptTest, ACardShowsAtMost400CharactersOfItsText) {
    const std::string cell(300, 'x');
    const Block table("b1", Block::Kind::table({{"Head", "Side"}, {cell, cell}}));
    const std::string prompt = promptOf(test::documentOf({table}), ReadingPlan::Options(600, 150, 900));
    const std::string shown = SectionPlanner::cardText(table).substr(0, 400);
    EXPECT_NE(prompt.find("[" + cardLabel(table) + "]\n" + shown + " [c1 \u00b7 0]\n\n"), std::string::npos) << prompt;
}

// Ten paragraphs of 250 words, planned from a reply whose five sections end at every second
// paragraph, one of them with a key idea sent as a bare string.
TEST_F(SectionPlannerTest, AModelsPlanForAGeneratedDocumentMapsBackOntoItsBreaks) {
    const Document document = test::wordsDocument(2500);
    ASSERT_EQ(document.wordCount(), 2500);
    engine->repliesWithFixture("section-plan-2500.json");

    const SectionPlanner::Outcome kept = planner.outcome(document);
    const ReadingPlan plan(document, usual, false);
    const std::vector<ReadingPlan::BreakCandidate> candidates = plan.breakCandidates();
    ASSERT_EQ(candidates.size(), 10u);

    ASSERT_EQ(engine->requests().size(), 1u);
    const ModelRequest sent = engine->requests().front();
    EXPECT_EQ(test::settings(sent), "medium 16000 600s");
    EXPECT_EQ(sent.model, "model");
    EXPECT_EQ(sent.system, SectionPlanner::systemPrompt());
    EXPECT_EQ(sent.schema, SectionPlanner::schema());
    EXPECT_EQ(sent.prompt, SectionPlanner::prompt(plan, candidates));

    EXPECT_EQ(kept.merged, 0);
    EXPECT_EQ(kept.plan.model, "model");
    ASSERT_EQ(kept.plan.sections.size(), 5u);
    EXPECT_EQ(kept.plan.sections[0].keyIdeas, (std::vector<std::string>{"Words open the text.", "Words go on."}));

    Document stored = document;
    stored.sectionPlan = kept.plan;
    const ReadingPlan read(stored, usual, true);
    ASSERT_TRUE(read.isPlanned);
    ASSERT_EQ(read.sections.size(), 5u);
    for (std::size_t i = 0; i < read.sections.size(); ++i) {
        EXPECT_EQ(read.sections[i].tokens.upper, candidates[2 * i + 1].end);
        EXPECT_EQ(read.sections[i].title, kept.plan.sections[i].title);
    }
}

TEST_F(SectionPlannerTest, EngineFailuresPassThroughUnchanged) {
    engine->fails(ModelError::truncated());
    EXPECT_THROW(planner.outcome(test::wordsDocument(600)), ModelError);
    Document secret = test::wordsDocument(600);
    secret.blocks.push_back(test::para("b9", "aws_access_key_id = AKIAIOSFODNN7EXAMPLE"));
    EXPECT_THROW(planner.outcome(secret), SecretHeld);
    EXPECT_EQ(engine->requests().size(), 1u);
}

}  // namespace
}  // namespace nivlet::section_planner_test
