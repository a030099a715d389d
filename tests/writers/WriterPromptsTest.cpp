// Every user message the writers build, byte for byte, over inputs that reach each optional part
// and each empty case: a change to how a prompt is put together must leave what the model reads
// as it was.

#include <gtest/gtest.h>

#include "writers/AnswerWriter.h"
#include "writers/EditWriter.h"
#include "writers/PageWriter.h"
#include "writers/ReadsWriter.h"
#include "writers/SessionAsker.h"
#include "writers/SummaryWriter.h"
#include "reading/PlanDocuments.h"
#include "support/FakeEngine.h"

namespace nivlet::writer_prompts_test {
namespace {

using test::FakeEngine;

struct Row {
    std::string name;
    std::string built;
    std::string expected;
};

PassageHit passage(std::string title, std::optional<std::string> heading, std::string text) {
    PassageHit hit;
    hit.title = std::move(title);
    hit.heading = std::move(heading);
    hit.text = std::move(text);
    return hit;
}

AnswerWriter answerWriter(std::optional<std::string> context) {
    AnswerWriter writer(FakeEngine::connection(std::make_shared<FakeEngine>()), "m", HTTPSession::shared());
    writer.context = std::move(context);
    return writer;
}

std::vector<Row> answerRows() {
    const std::vector<PassageHit> two = {passage("Doc 1", std::nullopt, "The river floods.\nEvery spring."),
                                         passage("Doc 2", "Spring", "Snow melts.")};
    return {
        {"answer, nothing but the question", answerWriter(std::nullopt).prompt("Why?", {}),
         "Question: Why?\n\nPassages:"},
        {"answer, context and passages", answerWriter("The reader is in section 2.").prompt("When?", two),
         "Question: When?\n\nContext, not evidence:\nThe reader is in section 2.\n\nPassages:\n"
         "[p1] Doc 1\nThe river floods.\nEvery spring.\n\n[p2] Doc 2 \u00B7 Spring\nSnow melts.\n"},
        {"answer, passages alone", answerWriter(std::nullopt).prompt("When?", {two[1]}),
         "Question: When?\n\nPassages:\n[p1] Doc 2 \u00B7 Spring\nSnow melts.\n"},
    };
}

Document valley() {
    Document document = test::documentOf({test::heading("b1", 1, "History"), test::para("b2", "One."),
                                          test::para("b3", "Two.\nStill two."), test::heading("b4", 2, "Later")});
    document.title = "Valley";
    return document;
}

std::vector<Row> editRows() {
    const EditWriter writer(FakeEngine::connection(std::make_shared<FakeEngine>()), "m", HTTPSession::shared());
    const Document document = valley();
    const Document plain = test::documentOf({test::para("b1", "Only text.")});
    const auto& blocks = document.blocks;
    return {
        {"edit, no blocks", writer.request("Fix", {}, {}, document).prompt,
         "Title: Valley\nThe reader asked: Fix\n\nBlocks you may change:"},
        {"edit, targets alone", writer.request("Fix", {blocks[1], blocks[2]}, {}, document).prompt,
         "Title: Valley\nThe reader asked: Fix\n\nBlocks you may change:\n[b2]\nOne.\n\n[b3]\nTwo.\n"
         "Still two.\n"},
        {"edit, context alone", writer.request("Fix", {}, {blocks[0]}, document).prompt,
         "Title: Valley\nThe reader asked: Fix\n\nBlocks you may change:\nAround them, to read only:\n"
         "# History\n"},
        {"edit, targets and context", writer.request("Fix", {blocks[2]}, {blocks[1], blocks[3]}, document).prompt,
         "Title: Valley\nThe reader asked: Fix\n\nBlocks you may change:\n[b3]\nTwo.\nStill two.\n\n"
         "Around them, to read only:\nOne.\n\n## Later\n"},
        {"edit with tools, headings alone", writer.toolRequest("Add", {}, document, std::nullopt).prompt,
         "Title: Valley\nThe reader asked: Add\n\nIts headings, by block id:\n[b1] History\n[b4] Later"},
        {"edit with tools, no heading", writer.toolRequest("Add", {}, plain, std::nullopt).prompt,
         "Title: Title\nThe reader asked: Add\n\nIts headings, by block id:\n(none)"},
        {"edit with tools, near blocks",
         writer.toolRequest("Add", {blocks[1], blocks[2]}, plain, std::nullopt).prompt,
         "Title: Title\nThe reader asked: Add\n\nIts headings, by block id:\n(none)\n\n"
         "Where the reader is, to start from:\n[b2]\nOne.\n\n[b3]\nTwo.\nStill two.\n"},
    };
}

std::vector<Row> readsRows() {
    const ReadsWriter writer(FakeEngine::connection(std::make_shared<FakeEngine>()), "m", HTTPSession::shared());
    ReadingPlan plan(test::documentOf({test::para("b1", "The mill closed. Trade moved."), test::para("b2", "Later.")}));
    ReadingPlan::Section section = plan.sections.at(0);
    section.title = "Mills";
    return {
        {"reads, first section", writer.request(section, plan, plan.sentences).prompt,
         "Title: Title\nSection: Mills\nAt most 1 notes.\nSentences:\n[s1] The mill closed.\n"
         "[s2] Trade moved.\n[s3] Later."},
        {"reads, no sentences", writer.request(section, plan, {}).prompt,
         "Title: Title\nSection: Mills\nAt most 1 notes.\nSentences:"},
    };
}

std::vector<Row> pageRows() {
    return {
        {"page, folders and no documents", PageWriter::prompt("Why?", "Mills", {"~/a"}, {}),
         "Project: Mills\nFolders linked to it: ~/a\n\nThe reader asked:\nWhy?"},
        {"page, documents and no folders", PageWriter::prompt("Why?\n", "Mills", {}, {"T1", "T2"}),
         "Project: Mills\nNo folders are linked to this project.\n"
         "Documents in its library, by title: T1; T2\n\nThe reader asked:\nWhy?\n"},
    };
}

std::vector<Row> sessionRows() {
    Document page = test::documentOf({test::heading("b1", 1, "Mills"), test::para("b2", "It closed.")});
    page.title = "Valley mills";
    Document empty = page;
    empty.blocks.clear();
    Document asked = page;
    asked.session = PageSession("Why did it close?", "Mills", {}, PageSession::State::written, 0);
    Document turns = asked;
    PageSession::Turn turn;
    turn.question = "When?";
    turn.scope = PageSession::Scope::passage;
    turn.answer = "In January.";
    turns.session->turns.push_back(turn);
    return {
        {"session, no blocks", SessionAsker::prompt("Why?", empty),
         "Title: Valley mills\n\nThe page, block by block:\nThe reader asks now:\nWhy?"},
        {"session, first question alone", SessionAsker::prompt("Why?", asked),
         "Title: Valley mills\nProject: Mills\nFirst question: Why did it close?\n\n"
         "The page, block by block:\n[b1]\n# Mills\n\n[b2]\nIt closed.\n\nThe reader asks now:\nWhy?"},
        {"session, turns", SessionAsker::prompt("Why?", turns),
         "Title: Valley mills\nProject: Mills\nFirst question: Why did it close?\nAsked since:\n"
         "- When? (passage): In January.\n\nThe page, block by block:\n[b1]\n# Mills\n\n[b2]\nIt closed.\n"
         "\nThe reader asks now:\nWhy?"},
    };
}

std::vector<Row> summaryRows() {
    const ReadingPlan::Options usual(600, 150, 900);
    const ReadingPlan small(test::documentOf({test::heading("b1", 1, "Mills"), test::para("b2", "It closed. Then."),
                                              test::para("b3", "Trade moved.")}),
                            usual, true);
    std::vector<Block> parts;
    for (int i = 1; i <= 6; ++i) {
        parts.push_back(test::heading("h" + std::to_string(i), 1 + i % 2, "Part " + std::to_string(i)));
        parts.push_back(test::para("p" + std::to_string(i), test::words(400, 40)));
    }
    const ReadingPlan large(test::documentOf(std::move(parts)), usual, true);
    // Each part: its heading and ten sentences of forty words; the digest shows three of each
    // part's opening and three of the closing.
    const std::string forty = test::words(40, 40);
    std::string digest =
        "Title: Title\nThe text runs 2412 words in 6 sections. This is a digest of it, not the whole.\n\nHeadings:\n"
        "  - Part 1\n- Part 2\n  - Part 3\n- Part 4\n  - Part 5\n- Part 6";
    const auto said = [&](std::int64_t first) {
        for (std::int64_t id = first; id < first + 3; ++id) digest += "\n[s" + std::to_string(id) + "] " + forty;
    };
    for (std::int64_t part = 1; part <= 6; ++part) {
        digest += "\n\nSection " + std::to_string(part) + " of 6: Part " + std::to_string(part) + ":";
        said(2 + 11 * (part - 1));
    }
    digest += "\n\nClosing:";
    said(64);
    return {
        {"summary, whole text", SummaryWriter::wholeText(small),
         "Title: Title\nThe text, sentence by sentence:\n\nParagraph 1 (lead s1):\n[s1] Mills\n\n"
         "Paragraph 2 (lead s2):\n[s2] It closed.\n[s3] Then.\n\nParagraph 3 (lead s4):\n[s4] Trade moved."},
        {"summary, digest", SummaryWriter::digest(large).prompt, digest},
    };
}

TEST(WriterPromptsTest, PromptsAreTheWrittenOnes) {
    std::vector<Row> rows;
    for (auto part : {answerRows, editRows, readsRows, pageRows, sessionRows, summaryRows})
        for (Row& row : part()) rows.push_back(std::move(row));
    for (const Row& row : rows) EXPECT_EQ(row.built, row.expected) << row.name;
}

}  // namespace
}  // namespace nivlet::writer_prompts_test
