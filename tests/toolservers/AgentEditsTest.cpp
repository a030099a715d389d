#include "toolservers/AgentEdits.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "toolservers/AgentRefusal.h"
#include "toolservers/AgentText.h"
#include "AgentFakeRoads.h"

namespace nivlet::agent_edits_test {
namespace {

Document essay(std::string title = "Essay") {
    return Document(numberedID(1), std::move(title), Source(Source::Kind::paste), 0,
                    {Block("b1", Block::Kind::paragraph(), {Run("One")}),
                     Block("b2", Block::Kind::paragraph(), {Run("Two")})});
}

json insertions(int count) {
    json edits = json::array();
    for (int i = 0; i < count; ++i)
        edits.push_back({{"block", "b1"}, {"action", "insert_after"}, {"markdown", "New " + std::to_string(i)}});
    return edits;
}

TEST(AgentEditsTest, TheRequestNamesTheAgentAndItsNote) {
    using AgentLibrary::requestText;
    EXPECT_EQ(requestText("Tighten the opening", "claude-code"), "Claude Code: Tighten the opening");
    EXPECT_EQ(requestText(std::nullopt, "claude-code"), "From Claude Code.");
    EXPECT_EQ(requestText(std::nullopt, std::nullopt), "From An agent.");
    EXPECT_EQ(requestText(std::nullopt, "  my-tool "), "From my-tool.");
}

TEST(AgentEditsTest, EditObjectsKeepOnlyTheirStrings) {
    EXPECT_EQ(AgentLibrary::edit({{"block", "b2"}, {"action", "replace"}, {"markdown", "Text"}, {"extra", 1}}),
              (EditProposals::Edit{"b2", "replace", "Text"}));
    EXPECT_EQ(AgentLibrary::edit({{"block", 7}, {"action", nullptr}}), (EditProposals::Edit{"", "", ""}));
}

TEST(AgentEditsTest, ProposalsAreRefusedOrPlacedWithTheirReply) {
    json fortyAndStrings = insertions(40);
    fortyAndStrings.push_back("not an edit");
    fortyAndStrings.push_back(3);
    json oneLeftOut = insertions(3);
    oneLeftOut.push_back({{"block", "b9"}, {"action", "delete"}});

    struct Row {
        const char* name;
        json edits;  // null: no "edits" at all
        std::optional<std::int64_t> placing;
        std::string reply;  // the sentence, or the refusal's
        bool proposes;
    };
    const std::vector<Row> table = {
        {"no edits", nullptr, {}, "Give at least one edit.", false},
        {"one object, not an array", {{"block", "b1"}, {"action", "delete"}}, {}, "Give at least one edit.", false},
        {"no objects", json::array({"b1", 2}), {}, "Give at least one edit.", false},
        {"41 edits", insertions(41), {}, "At most 40 edits a call.", false},
        {"40 edits and strings", fortyAndStrings, {},
         "Proposed 40 changes beside their blocks in \"Essay\". The reader accepts or rejects each.", true},
        {"every edit dropped", json::array({{{"block", "b9"}, {"action", "delete"}}, {{"block", "b1"}, {"action", "x"}}}),
         {}, "Nothing proposed: not a block it was given: b9. Call get_document for the block ids.", false},
        {"none placed", insertions(2), 0,
         "Nothing proposed: the document has no words to stand beside. Call get_document for the block ids.", true},
        {"one placed of three", insertions(3), 1,
         "Proposed 1 change beside its block in \"Essay\". The reader accepts or rejects each.", true},
        {"three placed, one left out", oneLeftOut, {},
         "Proposed 3 changes beside their blocks in \"Essay\". The reader accepts or rejects each. "
         "Left out: not a block it was given: b9.",
         true},
    };
    for (const Row& row : table) {
        FakeRoads roads;
        roads.placing = row.placing;
        std::string reply;
        try {
            reply = AgentLibrary::propose(essay(), row.edits.is_null() ? nullptr : &row.edits, "From Codex.", roads);
        } catch (const AgentLibrary::Refusal& refusal) {
            reply = refusal.what();
        }
        EXPECT_EQ(reply, row.reply) << row.name;
        EXPECT_EQ(roads.calls, row.proposes ? std::vector<std::string>{"propose Essay"} : std::vector<std::string>{})
            << row.name;
        if (row.proposes) {
            EXPECT_EQ(roads.asked, "From Codex.");
            for (const BlockProposal& proposal : roads.proposed) {
                EXPECT_EQ(proposal.asked, "From Codex.");
                EXPECT_EQ(proposal.why, "From Codex.");
            }
        }
    }
}

TEST(AgentEditsTest, APageStillBeingWrittenTakesNoEditsUntilItsSessionEnds) {
    const json edits = insertions(1);
    for (const auto state : {PageSession::State::writing, PageSession::State::written, PageSession::State::failed}) {
        Document page = essay();
        page.session = PageSession("How?", "Work", {}, state, 0);
        FakeRoads roads;
        std::string reply;
        try {
            reply = AgentLibrary::propose(page, &edits, "From Codex.", roads);
        } catch (const AgentLibrary::Refusal& refusal) {
            reply = refusal.what();
        }
        EXPECT_EQ(reply, state == PageSession::State::writing
                             ? "That page is still being written. Try again once it is done."
                             : "Proposed 1 change beside its block in \"Essay\". The reader accepts or rejects each.");
    }
}

TEST(AgentEditsTest, ATitleHoldingACredentialIsWithheldFromTheReply) {
    FakeRoads roads;
    const json edits = insertions(1);
    const std::string reply =
        AgentLibrary::propose(essay("Keys ghp_" + std::string(36, 'x')), &edits, "From Codex.", roads);
    EXPECT_EQ(reply, "Proposed 1 change beside its block in \"" + std::string(AgentLibrary::withheld) +
                         "\". The reader accepts or rejects each.");
}

}  // namespace
}  // namespace nivlet::agent_edits_test
