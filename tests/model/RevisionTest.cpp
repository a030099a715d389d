/*
 * Checks how a Document records a batch of block edits as one revision and later takes it back or
 * accepts it. Edits are applied one by one, the BlockChange each returns is collected in order,
 * and revise stores the list under a time of its own. undoRevision then either reverses the whole
 * list, bringing back blocks and dropped claims, or returns false and leaves the document as it
 * was. Most tests start from the document built by revised().
 */
#include <gtest/gtest.h>

#include "EditFixtures.h"
#include "model/BlockEdit.h"
#include "model/Document.h"
#include "model/RevisionSummary.h"

namespace nivlet::revision_test {
namespace {

using namespace edit_fixtures;
using Strings = std::vector<std::string>;
using IDSet = std::set<std::string>;

// b1 … b5 with the revision: insert after b2 (giving b6), then replace b4 with two blocks
// (giving b4 and b7).
Document revised(std::vector<Claim> claims = {}) {
    // Ids b1 to b5 are taken here, so the next new blocks get b6 and b7.
    Document d = numbered(5);
    // Claims go in before the edits, so that the changes can record the ones the replacement of b4
    // drops.
    if (!claims.empty()) d.claims = std::move(claims);
    std::vector<BlockChange> changes;
    // The order decides the ids: the insertion mints b6 first, which leaves b7 for the second
    // block of the replacement.
    changes.push_back(d.apply(BlockEdit::insert({para("six")}, "b2"), std::nullopt, 10));
    changes.push_back(d.apply(BlockEdit::replace("b4", {para("four"), para("seven")}), std::nullopt, 11));
    d.revise(changes, 12);
    return d;
}

TEST(RevisionTest, UndoingReversesEveryChangeLastFirst) {
    Document d = revised();
    EXPECT_EQ(ids(d), (Strings{"b1", "b2", "b6", "b3", "b4", "b7", "b5"}));
    ASSERT_TRUE(d.revision);
    EXPECT_EQ(d.revision->at, 12);
    // b4 counts as added although the id is older than the revision, because the replacement
    // placed a new block under it.
    EXPECT_EQ(d.revision->added(), (IDSet{"b4", "b6", "b7"}));
    EXPECT_EQ(d.revisedBlocks(), (IDSet{"b4", "b6", "b7"}));

    EXPECT_TRUE(d.undoRevision(20));
    // Whole blocks are compared, so the old content of b4 has to return and not just its id.
    EXPECT_EQ(d.blocks, numbered(5).blocks);
    EXPECT_FALSE(d.revision);
    EXPECT_EQ(d.editedAt, 20);
    EXPECT_EQ(d.blocksMinted, 7);  // b6 and b7 stay given out
    // With no revision left the undo reports false, and its time 21 does not reach editedAt.
    EXPECT_FALSE(d.undoRevision(21));
    EXPECT_EQ(d.editedAt, 20);
}

TEST(RevisionTest, UndoRefusesWhenTheRevisionCannotBeTakenBackWhole) {
    struct Case {
        std::string name;
        std::function<void(Document&)> since;
    };
    // Indexes follow the revised order b1 b2 b6 b3 b4 b7 b5, so blocks[2] is b6 and blocks[5] is
    // b7. Each case alters something the revision placed, and one such change is enough to refuse
    // the undo.
    const std::vector<Case> cases{
        {"a placed block was deleted", [](Document& d) { d.apply(BlockEdit::delete_("b7"), std::nullopt, 15); }},
        // The reader's own words must not vanish with the revision.
        {"a placed block was edited in place", [](Document& d) { d.blocks[2].runs[0].text = "six, revised by me"; }},
        {"a placed block changed its kind", [](Document& d) { d.blocks[5].kind = Block::Kind::heading(2); }},
        {"a placed block was replaced by the reader",
         [](Document& d) { d.apply(BlockEdit::replace("b4", {para("mine")}), std::nullopt, 15); }},
    };
    for (const Case& c : cases) {
        Document d = revised();
        c.since(d);
        // Copied after the reader's change, so the comparison shows that a refused undo reverses
        // nothing, not even the changes it could still match.
        const Document before = d;
        EXPECT_FALSE(d.undoRevision(20)) << c.name;
        EXPECT_EQ(d, before) << c.name;
        d.acceptRevision();  // the reader can still keep it
        EXPECT_FALSE(d.revision) << c.name;
        EXPECT_EQ(d.blocks, before.blocks) << c.name;
    }
}

TEST(RevisionTest, ChangesThatDoNotTouchWhatTheRevisionPlacedDoNotBlockTheUndo) {
    Document d = revised();
    // The tick is not part of what the undo checks, unlike text and kind, so b6 is still removed.
    d.blocks[2].checked = true;                         // a ticked box on a placed block
    // This edit has to survive, which it would not if undoing put back a saved copy of all blocks.
    d.blocks[0].runs[0].text = "the reader's own b1";  // an edit of a block the revision left alone
    EXPECT_TRUE(d.undoRevision(20));
    EXPECT_EQ(ids(d), (Strings{"b1", "b2", "b3", "b4", "b5"}));
    EXPECT_EQ(d.blocks[0].text(), "the reader's own b1");
}

// The blocks go b1 b2 b3, then b1 b4 b2 b3, then b1 b4 b5 b2 b3, then b1 b4 b5 b3. The text "new"
// placed first is gone by the end, so the undo must judge each change against the state just after
// it, going backwards.
TEST(RevisionTest, ARevisionThatEditsItsOwnBlocksStillUndoes) {
    Document d = numbered(3);
    std::vector<BlockChange> changes;
    changes.push_back(d.apply(BlockEdit::insert({para("new")}, "b1"), std::nullopt, 1));               // b4
    changes.push_back(d.apply(BlockEdit::replace("b4", {para("newer"), para("more")}), std::nullopt, 2));  // b4, b5
    changes.push_back(d.apply(BlockEdit::delete_("b2"), std::nullopt, 3));
    d.revise(changes, 4);
    EXPECT_EQ(ids(d), (Strings{"b1", "b4", "b5", "b3"}));
    EXPECT_TRUE(d.undoRevision(5));
    EXPECT_EQ(d.blocks, numbered(3).blocks);
}

TEST(RevisionTest, ClaimsDroppedByTheRevisionComeBack) {
    // c1 and c3 cite b4 and are dropped with it, while c2 on b1 stays. They must return around c2
    // in the old order, not at the end of the list.
    const std::vector<Claim> claims{spanClaim("c1", "b4"), rowClaim("c2", "b1"), spanClaim("c3", "b4")};
    Document d = revised(claims);
    EXPECT_EQ(claimIDs(d), (Strings{"c2"}));
    EXPECT_TRUE(d.undoRevision(20));
    EXPECT_EQ(d.claims, claims);
}

TEST(RevisionTest, RecordingAndAccepting) {
    Document d = revised();
    const Revision first = *d.revision;

    d.revise({}, 30);  // an empty list records nothing
    EXPECT_EQ(d.revision, first);

    // Accepting is tried on a copy, since d needs its first revision for the steps below.
    Document accepted = d;
    accepted.acceptRevision();
    EXPECT_FALSE(accepted.revision);
    EXPECT_EQ(accepted.blocks, d.blocks);
    EXPECT_TRUE(accepted.revisedBlocks().empty());

    // A second revision replaces the first; undoing reverses only the second.
    const Document afterFirst = d;
    const BlockChange second = d.apply(BlockEdit::delete_("b1"), std::nullopt, 31);
    d.revise({second}, 32);
    EXPECT_EQ(d.revision->changes, std::vector<BlockChange>{second});
    EXPECT_TRUE(d.undoRevision(33));
    EXPECT_EQ(d.blocks, afterFirst.blocks);
    // The first revision does not come back after the second is undone; its blocks simply stay.
    EXPECT_FALSE(d.revision);
}

TEST(RevisionTest, RevisedBlocksAreThoseStillInTheDocument) {
    Document d = numbered(5);
    EXPECT_TRUE(d.revisedBlocks().empty());
    // The edit runs while the argument is built, so the document is already changed when revise
    // records it.
    d.revise({d.apply(BlockEdit::replace("b3", {para("x"), para("y")}), std::nullopt, 1)}, 2);
    EXPECT_EQ(d.revisedBlocks(), (IDSet{"b3", "b6"}));
    // This deletion is outside the revision, which still lists b6 as placed; revisedBlocks leaves
    // out ids no longer in the document.
    d.apply(BlockEdit::delete_("b6"), std::nullopt, 3);
    EXPECT_EQ(d.revisedBlocks(), (IDSet{"b3"}));
}

TEST(RevisionTest, AnEmptyDecodedRevisionUndoesTrivially) {
    Document d = numbered(2);
    d.editedAt = 5;
    // Set directly, because revise ignores an empty list. The undo succeeds and clears it, but
    // editedAt stays 5 as no block changed.
    d.revision = Revision{{}, 6};
    EXPECT_TRUE(d.undoRevision(7));
    EXPECT_FALSE(d.revision);
    EXPECT_EQ(d.editedAt, 5);
    EXPECT_EQ(ids(d), (Strings{"b1", "b2"}));
}

TEST(RevisionTest, ARevisionTravelsWithTheDocumentAndStillUndoesAfterReading) {
    const Document d = revised({spanClaim("c1", "b4")});
    Document read = Document::decoded(d.encoded());
    EXPECT_EQ(read, d);
    EXPECT_TRUE(read.undoRevision(20));
    EXPECT_EQ(read.blocks, numbered(5).blocks);
    EXPECT_EQ(read.claims, std::vector<Claim>{spanClaim("c1", "b4")});

    // A revision written without the undo record of its changes is checked by id alone.
    ordered_json bare = *Json::parseOrdered(d.encoded());
    for (auto& change : bare["revision"]["changes"]) {
        change.erase("placed");
        change.erase("droppedClaims");
    }
    Document old = Document::fromJson(bare);
    // This is b6, a placed block. With the full record such an edit refuses the undo; here the id
    // still matches, so it goes through.
    old.blocks[2].runs[0].text = "edited";
    EXPECT_TRUE(old.undoRevision(20));
    EXPECT_EQ(ids(old), (Strings{"b1", "b2", "b3", "b4", "b5"}));

    // Both keys are required and changes must be an array: the three texts lack at, lack changes,
    // and give an object.
    for (const char* bad : {R"({"changes":[]})", R"({"at":1})", R"({"changes":{},"at":1})"})
        EXPECT_THROW(Revision::fromJson(*Json::parseOrdered(bad)), DecodingError) << bad;
}

// Order within a list counts, so {1, 2} and {2, 1} make different summaries.
TEST(RevisionTest, SummaryComparesAllFiveLists) {
    const RevisionSummary a{{1, 2}, {3}, {0}, {}, {4}};
    EXPECT_EQ(a, (RevisionSummary{{1, 2}, {3}, {0}, {}, {4}}));
    EXPECT_NE(a, (RevisionSummary{{2, 1}, {3}, {0}, {}, {4}}));
    EXPECT_NE(a, (RevisionSummary{{1, 2}, {3}, {0}, {}, {}}));
}

}  // namespace
}  // namespace nivlet::revision_test
