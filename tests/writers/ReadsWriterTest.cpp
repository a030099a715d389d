#include "writers/ReadsWriter.h"

#include <gtest/gtest.h>

#include "platform/Text.h"
#include "reading/PlanDocuments.h"
#include "support/FakeEngine.h"

namespace nivlet::reads_writer_test {
namespace {

using test::FakeEngine;

const char* const river =
    "The river floods every spring after the snow melts. Farmers plant late because the fields stay wet. "
    "The mill closed in winter. Workers left the valley soon after. Trade moved to the coast. Prices rose.";

ReadingPlan riverPlan(std::optional<std::vector<Claim>> claims = std::nullopt) {
    Document document = test::documentOf(
        {test::heading("b1", 1, "Rivers"), test::para("b2", river),
         test::block("b3", Block::Kind::table({{"Year", "Floods"}, {"1901", "3"}}))},
        std::move(claims));
    document.title = "The valley";
    return ReadingPlan(std::move(document));
}

ReadsWriter::Reply::Note note(std::string kind, std::string sentence, std::string quote, std::string text) {
    return {std::move(kind), std::move(sentence), std::move(quote), std::move(text)};
}

std::string words(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? " " : "") + std::string("more");
    return text;
}

TEST(ReadsWriterTest, PromptAndSchemaAreTheWrittenOnes) {
    EXPECT_EQ(Text::graphemeCount(ReadsWriter::systemPrompt()), 2120u);
    EXPECT_EQ(std::count(ReadsWriter::systemPrompt().begin(), ReadsWriter::systemPrompt().end(), '\n'), 11);
    EXPECT_EQ(ReadsWriter::schema(), json::parse(R"({
      "type": "object", "additionalProperties": false, "required": ["notes"],
      "properties": {"notes": {"type": "array", "items": {
        "type": "object", "additionalProperties": false, "required": ["kind", "sentence", "quote", "text"],
        "properties": {"kind": {"type": "string", "enum": ["watch", "why", "means", "context"]},
                       "sentence": {"type": "string"}, "quote": {"type": "string"}, "text": {"type": "string"}}}}}})"));
}

TEST(ReadsWriterTest, BudgetFollowsTheSectionsLength) {
    for (const auto& [wordCount, budget] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {0, 1}, {104, 1}, {105, 2}, {385, 6}, {1000, 6}}) {
        ReadingPlan::Section section;
        section.wordCount = wordCount;
        EXPECT_EQ(ReadsWriter::budget(section), budget) << wordCount;
    }
}

TEST(ReadsWriterTest, NoteChecks) {
    const ReadingPlan plan = riverPlan();
    const std::vector<ReadingPlan::Sentence> annotated = ReadsWriter::sentences(plan.sections.at(0), plan);
    ASSERT_EQ(annotated.size(), 6u);  // the heading and the table are left out
    EXPECT_EQ(annotated.front().id, "s2");

    // Each row: the reply's notes, the budget, then the kept notes and the dropped reasons.
    struct Row {
        const char* name;
        std::vector<ReadsWriter::Reply::Note> notes;
        std::int64_t budget;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"kind in capitals, id in capitals", {note("Watch", "S2", "snow melts", " It matters. ")}, 6,
         "s2 watch 'snow melts' It matters."},
        {"no such kind", {note("footnote-of-the-reader", "s2", "snow", "x")}, 6, "| no such kind: footnote-of-the-read"},
        {"a heading's sentence", {note("why", "s1", "Rivers", "x")}, 6, "| not a sentence of the section: s1"},
        {"a second note on one sentence",
         {note("why", "s3", "plant late", "Wet soil."), note("means", "s3", "fields", "Later harvests.")}, 6,
         "s3 why 'plant late' Wet soil. | a second note on s3"},
        {"quote in other capitals", {note("why", "s4", "The Mill", "x")}, 6, "| quote not in the sentence: The Mill"},
        {"empty quote", {note("why", "s4", "", "x")}, 6, "| quote not in the sentence: "},
        {"two lines", {note("why", "s4", "mill", "One.\nTwo.")}, 6, "| not one line: One.\nTwo."},
        {"empty text", {note("why", "s4", "mill", " \n ")}, 6, "| not one note: "},
        {"71 words", {note("why", "s4", "mill", words(71))}, 6,
         "| not one paragraph: " + words(8) + " "},
        {"70 words", {note("why", "s4", "mill", words(70))}, 6, "s4 why 'mill' " + words(70)},
        {"restates: 3 of 4 long words", {note("means", "s2", "river", "River floods every autumn.")}, 6,
         "| restates its sentence: River floods every autumn."},
        {"2 of 4 long words", {note("means", "s2", "river", "River floods bring autumn.")}, 6,
         "s2 means 'river' River floods bring autumn."},
        {"only two long words", {note("means", "s2", "river", "It floods: snow.")}, 6,
         "s2 means 'river' It floods: snow."},
        {"past the budget, then a bad note",
         {note("why", "s4", "mill", "Frost."), note("why", "s5", "valley", "Jobs."),
          note("why", "s6", "coast", "Ports."), note("why", "s9", "x", "y")},
         2, "s4 why 'mill' Frost. s5 why 'valley' Jobs. | past the 2 asked for | not a sentence of the section: s9"},
    };
    for (const Row& row : rows) {
        const ReadsWriter::Written written = ReadsWriter::checked({row.notes}, annotated, row.budget);
        std::string text;
        for (const ReadsWriter::Note& kept : written.notes)
            text += (text.empty() ? "" : " ") + kept.sentence + " " + std::string(rawValue(kept.kind)) + " '" +
                    kept.quote + "' " + kept.text;
        for (const std::string& reason : written.dropped) text += (text.empty() ? "| " : " | ") + reason;
        EXPECT_EQ(text, row.expected) << row.name;
    }
}

TEST(ReadsWriterTest, RequestCarriesEarlierSectionsAndWhatSentencesRestOn) {
    const std::string restsOnText = "The mill closed in winter.";
    const auto start = static_cast<std::int64_t>(std::string(river).find(restsOnText));
    SourceRef cited("notes/mill.md", 3, 4, "closed for the winter", SourceRef::Check(SourceRef::Unchecked{}));
    SourceRef failed("notes/trade.md", 9, 9, std::string(250, 'q'),
                     SourceRef::Check(SourceRef::Failed{SourceRef::Failure(SourceRef::NotInFile{})}));
    ReadingPlan plan = riverPlan(std::vector<Claim>{
        Claim("c1", Claim::Anchor(Claim::TextSpan{"b2", start, 26}), false, {cited, failed}),
        Claim("c2", Claim::Anchor(Claim::TextSpan{"b2", 0, 51}), true, {})});
    ReadingPlan::Section earlier;
    earlier.index = 0;
    earlier.title = "Sources";
    earlier.keyIdeas = {"Floods", "Mills"};
    ReadingPlan::Section untitled;
    untitled.index = 1;
    untitled.keyIdeas = {"Trade"};
    ReadingPlan::Section bare;
    bare.index = 2;
    ReadingPlan::Section current = plan.sections.at(0);
    current.index = 3;
    current.title = std::nullopt;
    plan.sections = {earlier, untitled, bare, current};

    auto engine = std::make_shared<FakeEngine>();
    engine->replies(R"({"notes": [{"kind": "why", "sentence": "s3", "quote": "closed", "text": "Ice stopped the wheel."}]})");
    const ReadsWriter writer(FakeEngine::connection(engine), "m", HTTPSession::shared());
    const ReadsWriter::Written written = writer.notes(current, plan);
    EXPECT_EQ(written.notes, (std::vector<ReadsWriter::Note>{{"s3", "closed", "Ice stopped the wheel.",
                                                               MarginThread::Guide::why}}));

    const ModelRequest sent = engine->requests().at(0);
    EXPECT_EQ(sent.prompt,
              "Title: The valley\nEarlier sections:\n- Sources: Floods; Mills\n- Untitled: Trade\nSection: Untitled\n"
              "At most 1 notes.\nSentences:\n"
              "[s2] The river floods every spring after the snow melts. Farmers plant late because the fields "
              "stay wet.\n"
              "    rests on: the writer's inference, cites nothing\n"
              "[s3] The mill closed in winter. Workers left the valley soon after. Trade moved to the coast. "
              "Prices rose.\n"
              "    rests on: cites notes/mill.md:3-4 \"closed for the winter\"; notes/trade.md:9 \"" +
                  std::string(200, 'q') + "\" (did not check)");
    EXPECT_EQ(sent.system, ReadsWriter::systemPrompt());
    EXPECT_EQ(test::settings(sent), "medium 6000 180s retried");
}

TEST(ReadsWriterTest, SectionWithoutProseSendsNothing) {
    ReadingPlan plan(test::documentOf({test::heading("b1", 1, "Figures"),
                                       test::block("b2", Block::Kind::table({{"A", "B"}, {"1", "2"}}))}));
    auto engine = std::make_shared<FakeEngine>();
    const ReadsWriter writer(FakeEngine::connection(engine), "m", HTTPSession::shared());
    EXPECT_EQ(writer.notes(plan.sections.at(0), plan), ReadsWriter::Written{});
    EXPECT_TRUE(engine->requests().empty());

    // A reply that does not follow the schema is the engine's failure, passed on.
    const ReadingPlan prose = riverPlan();
    engine->replies(R"({"notes": [{"kind": "why", "sentence": "s2", "quote": "river"}]})");
    EXPECT_THROW(writer.notes(prose.sections.at(0), prose), ModelError);
}

}  // namespace
}  // namespace nivlet::reads_writer_test
