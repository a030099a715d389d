#include <gtest/gtest.h>

#include "toolservers/LibraryToolSession.h"
#include "library/LibraryStore.h"
#include "support/PassageDocuments.h"
#include "support/TempFolder.h"

namespace nivlet::library_tool_edits_test {
namespace {

using Outcome = LibraryToolSession::Outcome;
using test::para;

struct LibraryToolEditsTest : ::testing::Test {
    test::TempFolder temp;
    LibraryStore store{temp.path() / "library.sqlite"};
    LibraryToolSession tools{store, LibraryToolSession::Scope::library(), false, {}};

    static Document blocks(int count) {
        std::vector<Block> out;
        for (int i = 1; i <= count; ++i) out.push_back(para("b" + std::to_string(i), "Block " + std::to_string(i) + "."));
        return test::documentOf("Draft", std::move(out));
    }
    Outcome propose(const std::string& block, const std::string& action, const std::string& markdown = "New text.") {
        return tools.call("propose_edit", json{{"block", block}, {"action", action}, {"markdown", markdown}});
    }
};

TEST_F(LibraryToolEditsTest, ReadBlocksFromAnIdAsModelsWriteItWithCountsBrought) {
    EXPECT_EQ(tools.call("read_blocks", json::object()), (Outcome{"No document is being updated.", true}));
    tools.callLimit = 100;
    tools.edit(blocks(45), "tighten it");
    const std::string all = tools.call("read_blocks", json::object()).text;
    EXPECT_TRUE(all.starts_with("[b1]\nBlock 1.\n\n[b2]\nBlock 2.")) << all;
    EXPECT_TRUE(all.ends_with("[b40]\nBlock 40.\n\n5 more blocks after this.")) << all;
    struct Case {
        json arguments;
        std::string text;
    };
    const std::vector<Case> cases = {
        {json{{"from", " [B44]\n"}}, "[b44]\nBlock 44.\n\n[b45]\nBlock 45."},
        {json{{"from", "b3"}, {"count", 0}}, "[b3]\nBlock 3.\n\n42 more blocks after this."},
        {json{{"from", "b3"}, {"count", -7}}, "[b3]\nBlock 3.\n\n42 more blocks after this."},
        {json{{"from", "b45"}, {"count", 100}}, "[b45]\nBlock 45."},
    };
    for (const Case& c : cases) EXPECT_EQ(tools.call("read_blocks", c.arguments), (Outcome{c.text, false})) << c.arguments.dump();
    EXPECT_EQ(tools.call("read_blocks", json{{"from", "b99"}}), (Outcome{"No block b99.", true}));
    const std::string most = tools.call("read_blocks", json{{"count", 100}}).text;
    EXPECT_EQ(std::count(most.begin(), most.end(), '['), 40);

    tools.edit(test::documentOf("Keys", {para("b1", "aws_access_key_id = AKIAIOSFODNN7EXAMPLE")}), "");
    EXPECT_EQ(tools.call("read_blocks", json::object()).text,
              "[b1] withheld: looks like it holds a credential, so it was not shown.");
    tools.edit(test::documentOf("Empty", {}), "");
    EXPECT_EQ(tools.call("read_blocks", json::object()).text, "No blocks there.");
}

TEST_F(LibraryToolEditsTest, ProposalsAreKeptOncePerBlockAndTwentyAnUpdate) {
    EXPECT_EQ(propose("b1", "replace"), (Outcome{"No document is being updated.", true}));
    tools.callLimit = 100;
    tools.edit(blocks(45), "tighten it");
    EXPECT_EQ(propose("B2", "replace"), (Outcome{"Proposed: replace b2.", false}));
    EXPECT_EQ(propose("b2", "delete", ""), (Outcome{"Not proposed: a second change to b2.", true}));
    EXPECT_EQ(propose("b3", "insert_after"), (Outcome{"Proposed: insert_after b3.", false}));
    EXPECT_EQ(propose("b3", "insert_after", "More."), (Outcome{"Proposed: insert_after b3.", false}));
    EXPECT_EQ(propose("b99", "replace"), (Outcome{"Not proposed: not a block it was given: b99.", true}));
    EXPECT_EQ(propose("b4", "replace", "Block 4."), (Outcome{"Not proposed: changes nothing: b4.", true}))
        << "an edit that changes nothing";
    for (int i = 5; i <= 21; ++i) EXPECT_FALSE(propose("b" + std::to_string(i), "replace").isError) << i;
    ASSERT_EQ(tools.proposals().size(), 20u);
    EXPECT_EQ(propose("b30", "replace"), (Outcome{"No more proposals for this update.", true}));
    EXPECT_EQ(tools.proposals()[0].asked, "tighten it");

    tools.edit(blocks(45), "again");
    EXPECT_TRUE(tools.proposals().empty());
    EXPECT_EQ(propose("b2", "delete", ""), (Outcome{"Proposed: delete b2.", false}));
}

}  // namespace
}  // namespace nivlet::library_tool_edits_test
