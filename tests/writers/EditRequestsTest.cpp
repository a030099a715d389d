#include "writers/EditWriter.h"

#include <gtest/gtest.h>

#include "platform/Text.h"
#include "reading/PlanDocuments.h"
#include "support/FakeEngine.h"
#include "support/FakeWriterTools.h"
#include "support/PlanSections.h"

namespace nivlet::edit_requests_test {
namespace {

using test::FakeEngine;
using test::FakeWriterTools;

// A plan of `count` one-word paragraphs b1, b2, … (token i is block i) cut into sections at
// the given block positions.
ReadingPlan planOf(std::int64_t count, const std::vector<std::int64_t>& cuts) {
    std::vector<Block> blocks;
    for (std::int64_t i = 1; i <= count; ++i) blocks.push_back(test::para("b" + std::to_string(i), "Word."));
    ReadingPlan plan(test::documentOf(std::move(blocks)));
    test::cutSections(plan, cuts);
    return plan;
}

WordRange range(std::int64_t first, std::int64_t last) { return WordRange(first, last, "", std::nullopt, std::nullopt); }

// "3-12 / 1,2,13,14": the positions of the targets and of the context blocks.
std::string shown(const EditWriter::Window& window) {
    const auto position = [](const Block& block) { return std::stoll(block.id.substr(1)) - 1; };
    std::string text = window.targets.empty() ? "none"
                                              : std::to_string(position(window.targets.front())) + "-" +
                                                    std::to_string(position(window.targets.back()));
    text += " /";
    for (std::size_t i = 0; i < window.context.size(); ++i)
        text += (i ? "," : " ") + std::to_string(position(window.context[i]));
    return text;
}

TEST(EditRequestsTest, Windows) {
    const ReadingPlan small = planOf(20, {3, 13, 20});       // a section of blocks 3 to 12
    const ReadingPlan hundred = planOf(100, {100});            // one section of 100 blocks
    const ReadingPlan tail = planOf(110, {10, 110});         // a section of blocks 10 to 109
    const ReadingPlan wide = planOf(60, {60});

    EXPECT_EQ(shown(EditWriter::blocksAround(range(5, 7), small)), "3-12 / 1,2,13,14");
    EXPECT_EQ(shown(EditWriter::blocks(range(5, 7), &small.sections[1], small)), "5-7 / 3,4,8,9");
    EXPECT_EQ(shown(EditWriter::blocksAround(range(10, 10), hundred)), "0-39 / 40,41");
    EXPECT_EQ(shown(EditWriter::blocksAround(range(95, 95), hundred)), "60-99 / 58,59");
    EXPECT_EQ(shown(EditWriter::blocksAround(range(60, 60), tail)), "41-80 / 39,40,81,82");
    EXPECT_EQ(shown(EditWriter::blocksAround(range(5, 54), wide)), "5-44 / 3,4,45,46");
    EXPECT_EQ(shown(EditWriter::blocks(range(5, 54), nullptr, wide)), "5-44 / 3,4,45,46");

    // Tokens outside the plan: nothing around them; the section instead for a window.
    EXPECT_EQ(shown(EditWriter::blocksAround(range(5, 500), small)), "none /");
    EXPECT_EQ(shown(EditWriter::blocks(range(5, 500), &small.sections[0], small)), "0-2 / 3,4");
    EXPECT_EQ(shown(EditWriter::blocks(std::nullopt, &small.sections[2], small)), "13-19 / 11,12");
    EXPECT_EQ(shown(EditWriter::blocks(std::nullopt, nullptr, small)), "none /");
    // A range ending before it starts names nothing.
    EXPECT_EQ(shown(EditWriter::blocksAround(range(7, 5), small)), "none /");
}

TEST(EditRequestsTest, PromptsAndSchemasAreTheWrittenOnes) {
    EXPECT_EQ(Text::graphemeCount(EditWriter::systemPrompt()), 685u);
    EXPECT_EQ(Text::graphemeCount(EditWriter::toolSystemPrompt()), 1150u);
    EXPECT_EQ(EditWriter::editSchema(), json::parse(R"({
      "type": "object", "additionalProperties": false, "required": ["why", "edits"],
      "properties": {"why": {"type": "string"}, "edits": {"type": "array", "items": {
        "type": "object", "additionalProperties": false, "required": ["block", "action", "markdown"],
        "properties": {"block": {"type": "string"},
                       "action": {"type": "string", "enum": ["replace", "insert_after", "delete"]},
                       "markdown": {"type": "string"}}}}}})"));
    EXPECT_EQ(EditWriter::summarySchema(), json::parse(R"({"type": "object", "additionalProperties": false,
      "required": ["summary"], "properties": {"summary": {"type": "string"}}})"));
}

Document history() {
    Document document = test::documentOf({test::heading("b1", 1, "History"), test::para("b2", "One."),
                                          test::para("b3", "Two."), test::para("b4", "Block four, at length."),
                                          test::heading("b5", 2, "Later")});
    document.title = "Valley";
    return document;
}

TEST(EditRequestsTest, EditsWithoutTools) {
    const Document document = history();
    auto engine = std::make_shared<FakeEngine>();
    engine->repliesWithFixture("edit-reply.json");
    EditWriter writer(FakeEngine::connection(engine), "m", HTTPSession::shared());
    writer.clock = [] { return 42.0; };

    const std::vector<Block> targets = {document.blocks[2], document.blocks[3]};
    const std::vector<Block> context = {document.blocks[1], document.blocks[4]};
    EXPECT_TRUE(writer.edits(" \n\t ", targets, context, document).proposals.empty());
    EXPECT_TRUE(writer.edits("Shorter", {}, context, document).proposals.empty());
    EXPECT_TRUE(engine->requests().empty());

    const EditWriter::Written written = writer.edits("  Shorter, please\n", targets, context, document);
    ASSERT_EQ(written.proposals.size(), 1u);
    EXPECT_EQ(written.proposals[0].edit.block, "b4");
    EXPECT_EQ(written.proposals[0].asked, "Shorter, please");
    EXPECT_EQ(written.proposals[0].why, "Shortened the second block.");
    EXPECT_EQ(written.proposals[0].createdAt, 42.0);
    EXPECT_EQ(written.dropped, (std::vector<std::string>{"not a block it was given: b2"}));  // context only

    const ModelRequest sent = engine->requests().at(0);
    EXPECT_EQ(sent.prompt,
              "Title: Valley\nThe reader asked: Shorter, please\n\nBlocks you may change:\n[b3]\nTwo.\n\n[b4]\n"
              "Block four, at length.\n\nAround them, to read only:\nOne.\n\n## Later\n");
    EXPECT_EQ(sent.system, EditWriter::systemPrompt());
    EXPECT_EQ(sent.schema, EditWriter::editSchema());
    EXPECT_EQ(test::settings(sent), "medium 8000 240s retried");
}

TEST(EditRequestsTest, EditsWithTools) {
    const Document document = history();
    FakeWriterTools tools;
    auto engine = std::make_shared<FakeEngine>(true);
    engine->repliesWithFixture("edit-summary.json").during([&](const ModelRequest& request, std::stop_token) {
        EXPECT_EQ(request.tools, tools.endpoint);
        BlockProposal proposal;
        proposal.documentID = document.id;
        proposal.why = "what the tool stored";
        tools.proposes(proposal);
        tools.proposes(proposal);
    });
    EditWriter writer(FakeEngine::connection(engine), "m", HTTPSession::shared());

    const EditWriter::Written written = writer.edits(" Add the date ", {document.blocks[2]}, document, tools);
    ASSERT_EQ(written.proposals.size(), 2u);
    for (const BlockProposal& proposal : written.proposals) EXPECT_EQ(proposal.why, "Added the date of the closing.");
    EXPECT_EQ(written.why, "Added the date of the closing.");
    EXPECT_TRUE(written.dropped.empty());
    EXPECT_EQ(tools.log(),
              (std::vector<std::string>{"limit 24", "edit Add the date", "register", "unregister"}));

    const ModelRequest sent = engine->requests().at(0);
    EXPECT_EQ(sent.prompt,
              "Title: Valley\nThe reader asked: Add the date\n\nIts headings, by block id:\n[b1] History\n[b5] Later\n\n"
              "Where the reader is, to start from:\n[b3]\nTwo.\n");
    EXPECT_EQ(sent.system, EditWriter::toolSystemPrompt());
    EXPECT_EQ(sent.schema, EditWriter::summarySchema());
    EXPECT_EQ(test::settings(sent), "medium 8000 300s retried tools");

    // No headings, no near blocks: "(none)" ends the prompt.
    const Document plain = test::documentOf({test::para("b1", "Only text.")});
    FakeWriterTools quiet;
    engine->repliesWithFixture("edit-summary.json").during({});
    writer.edits("Add it", {}, plain, quiet);
    EXPECT_TRUE(engine->requests().at(1).prompt.ends_with("Its headings, by block id:\n(none)"));

    // A failed call unregisters too; an empty request or document makes no call at all.
    FakeWriterTools failing;
    engine->fails(ModelError::truncated());
    EXPECT_THROW(writer.edits("Add it", {}, plain, failing), ModelError);
    EXPECT_EQ(failing.log().back(), "unregister");
    EXPECT_TRUE(writer.edits("  ", {}, plain, failing).proposals.empty());
    EXPECT_TRUE(writer.edits("Add it", {}, test::documentOf({}), failing).proposals.empty());
    EXPECT_EQ(engine->requests().size(), 3u);
}

}  // namespace
}  // namespace nivlet::edit_requests_test
