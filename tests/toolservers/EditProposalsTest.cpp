#include "toolservers/EditProposals.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/BlockSketch.h"

namespace nivlet::edit_proposals_test {
namespace {

using Edit = EditProposals::Edit;

const std::vector<Block> given = {
    Block("b1", Block::Kind::paragraph(), {Run("Hello world")}),
    Block("b2", Block::Kind::heading(2), {Run("Title")}),
    Block("b3", Block::Kind::listItem(1, 3), {Run("Third")}),
    Block("b7", Block::Kind::paragraph(), {Run("Seven")}),
};

// "replace b7: p New" — the action, the block and the sketches of the new blocks.
std::string described(const BlockProposal& proposal) {
    std::string text = std::string(rawValue(proposal.edit.action)) + " " + proposal.edit.block.value_or("?");
    for (std::size_t i = 0; i < proposal.edit.blocks.size(); ++i)
        text += (i ? " + " : ": ") + test::sketch(proposal.edit.blocks[i]);
    return text;
}

std::string paragraphs(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "Paragraph " + std::to_string(i) + ".\n\n";
    return text;
}

TEST(EditProposalsTest, EditsBecomeProposalsOrDropReasonsInOrder) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    std::string families;
    for (int i = 0; i < 25; ++i) families += family;
    std::string twenty;
    for (int i = 0; i < 20; ++i) twenty += family;

    struct Row {
        const char* name;
        std::vector<Edit> edits;
        std::vector<std::string> proposals;
        std::vector<std::string> dropped;
    };
    const std::vector<Row> table = {
        {"no edits", {}, {}, {}},
        {"bracketed and framed ids", {{"[B7]", "replace", "New"}, {" b1\n", "delete", ""}}, {"replace b7: p New", "delete b1"}, {}},
        {"a tab is not framing", {{"\tb7", "replace", "New"}}, {}, {"not a block it was given: \tb7"}},
        {"long ids are quoted in part", {{"b123456789012345678901234567890", "delete", ""}}, {},
         {"not a block it was given: b1234567890123456789"}},
        {"ids are cut by characters", {{families, "delete", ""}}, {}, {"not a block it was given: " + twenty}},
        {"actions are exact", {{"b7", "Replace", "New"}, {"b7", "insert_after ", "New"}}, {},
         {"not an action: Replace", "not an action: insert_after "}},
        {"the block is checked before the action", {{"b9", "rewrite", ""}}, {}, {"not a block it was given: b9"}},
        {"insertions never count as changes",
         {{"b1", "insert_after", "One"}, {"b1", "insert_after", "Two"}, {"b1", "delete", ""}},
         {"insert b1: p One", "insert b1: p Two", "delete b1"}, {}},
        {"a second change", {{"b7", "delete", ""}, {"b7", "replace", "Other"}}, {"delete b7"},
         {"a second change to b7"}},
        {"an unchanged replace is no change", {{"b1", "replace", "Hello world"}, {"b1", "replace", "Hello *world*"}},
         {"replace b1: p Hello world"}, {"changes nothing: b1"}},
        {"a list item keeps its place", {{"b3", "replace", "- Reworded"}},
         {"replace b3: li1#3 Reworded"}, {}},
        {"a reworded item equal to the old one", {{"b3", "replace", "1. Third"}}, {}, {"changes nothing: b3"}},
        {"headings compare their level", {{"b2", "replace", "## Title"}, {"b2", "replace", "### Title"}},
         {"replace b2: h3 Title"}, {"changes nothing: b2"}},
        {"two blocks are never unchanged", {{"b1", "replace", "Hello world\n\nMore"}},
         {"replace b1: p Hello world + p More"}, {}},
        {"block counts", {{"b1", "replace", paragraphs(13)}, {"b1", "insert_after", paragraphs(12)}, {"b7", "replace", ""},
                          {"b7", "insert_after", " \n\t\n"}},
         {"insert b1: p Paragraph 0. + p Paragraph 1. + p Paragraph 2. + p Paragraph 3. + p Paragraph 4. + "
          "p Paragraph 5. + p Paragraph 6. + p Paragraph 7. + p Paragraph 8. + p Paragraph 9. + p Paragraph 10. + "
          "p Paragraph 11."},
         {"too many blocks", "nothing to put in", "nothing to put in"}},
        {"a delete ignores its Markdown", {{"b2", "delete", "# Ignored"}}, {"delete b2"}, {}},
    };
    for (const Row& row : table) {
        const EditProposals::Written written =
            EditProposals::written(" \n why \t", row.edits, "asked", given, UUID(), 100);
        std::vector<std::string> proposals;
        for (const BlockProposal& proposal : written.proposals) proposals.push_back(described(proposal));
        EXPECT_EQ(proposals, row.proposals) << row.name;
        EXPECT_EQ(written.dropped, row.dropped) << row.name;
        EXPECT_EQ(written.why, "why") << row.name;
    }
}

TEST(EditProposalsTest, AProposalIsPendingAndCarriesTheTargetAsItWas) {
    const UUID document = *UUID::parse("11111111-2222-4333-8444-555555555555");
    const EditProposals::Written written =
        EditProposals::written("Tighter", {{"b7", "replace", "Six"}, {"b1", "delete", ""}}, "Make it short", given, document, 42);
    ASSERT_EQ(written.proposals.size(), 2u);
    const BlockProposal& proposal = written.proposals[0];
    EXPECT_NE(proposal.id, UUID());
    EXPECT_NE(proposal.id, written.proposals[1].id);
    EXPECT_EQ(proposal.documentID, document);
    EXPECT_EQ(proposal.edit.action, BlockEdit::Action::replace);
    EXPECT_EQ(proposal.before, given[3]);
    EXPECT_EQ(proposal.asked, "Make it short");
    EXPECT_EQ(proposal.why, "Tighter");
    EXPECT_EQ(proposal.state, BlockProposal::State::pending);
    EXPECT_EQ(proposal.change, std::nullopt);
    EXPECT_EQ(proposal.createdAt, 42);
    EXPECT_EQ(proposal.decidedAt, std::nullopt);
    EXPECT_TRUE(written.proposals[1].edit.blocks.empty());
}

}  // namespace
}  // namespace nivlet::edit_proposals_test
