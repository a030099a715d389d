/*
 * Checks how a document applies insert, replace and delete edits and takes them back: which ids
 * the placed blocks get, how blocksMinted moves, which claims go with a block and which failure a
 * refused edit gives. Most tests build a small numbered document, run apply and compare the ids,
 * the returned BlockChange and the document with expected values. That BlockChange links the two
 * directions, since undo takes it to restore the old blocks and claims. The minted counter lives
 * in the document and outlasts both deletes and undos, so the order of steps within a test decides
 * the ids that later steps expect. The last tests cover the JSON forms, equality and hashing.
 */
#include <gtest/gtest.h>

#include <limits>

#include "EditFixtures.h"
#include "model/BlockEdit.h"
#include "model/Document.h"

namespace nivlet::block_edit_test {
namespace {

using namespace edit_fixtures;
using Strings = std::vector<std::string>;
using Failure = BlockEdit::Failure;

// The highest number in b1 to b5 is 5, so the two pieces get 6 and 7 and blocksMinted ends at 7.
// change.at is the zero-based index of the first placed block: b2 sits at 1, so "x" lands at 2.
TEST(BlockEditTest, InsertPlacesFreshIdsAfterTheNamedBlockAndNeverHandsOutAMintedOneAgain) {
    Document d = numbered(5);
    const BlockChange change = d.apply(BlockEdit::insert({para("x"), para("y")}, "b2"), std::nullopt, 10);
    EXPECT_EQ(ids(d), (Strings{"b1", "b2", "b6", "b7", "b3", "b4", "b5"}));
    EXPECT_EQ(d.blocksMinted, 7);
    EXPECT_EQ(change.at, 2);
    EXPECT_TRUE(change.removed.empty());
    EXPECT_EQ(change.added, (Strings{"b6", "b7"}));
    EXPECT_EQ(d.editedAt, 10);
    EXPECT_EQ(d.blocks[2].text(), "x");

    // b7 leaves the document but the counter stays at 7, so the next insert gets b8. Counting from
    // the highest id still present, b6, would hand out b7 a second time.
    d.apply(BlockEdit::delete_("b7"), std::nullopt, 11);
    d.apply(BlockEdit::insert({para("z")}, "b1"), std::nullopt, 12);
    EXPECT_EQ(ids(d), (Strings{"b1", "b8", "b2", "b6", "b3", "b4", "b5"}));
}

// The first piece takes over the target's id and the others are minted from the counter. Replacing
// b3 by three pieces among five blocks therefore keeps b3 and adds b6 and b7.
TEST(BlockEditTest, ReplaceKeepsTheIdForTheFirstBlockAndMintsTheRest) {
    struct Case {
        int count;
        std::string target;
        int pieces;
        Strings added;
        Strings after;
    };
    const std::vector<Case> cases{
        {5, "b3", 3, {"b3", "b6", "b7"}, {"b1", "b2", "b3", "b6", "b7", "b4", "b5"}},
        // the replaced block held the highest number: the second piece must not take it again
        {3, "b3", 2, {"b3", "b4"}, {"b1", "b2", "b3", "b4"}},
        {3, "b1", 1, {"b1"}, {"b1", "b2", "b3"}},
    };
    for (const Case& c : cases) {
        Document d = numbered(c.count);
        // numbered puts b1 at index 0, so "b3" loses its letter, is read as 3 and gives blocks[2].
        // The copy has to be made before apply, which takes this block out of the document.
        const Block old = d.blocks[static_cast<std::size_t>(std::stoi(c.target.substr(1)) - 1)];
        std::vector<Block> with;
        for (int i = 0; i < c.pieces; ++i) with.push_back(para("new " + std::to_string(i)));
        const BlockChange change = d.apply(BlockEdit::replace(c.target, with), std::nullopt, 1);
        EXPECT_EQ(change.added, c.added) << c.target;
        EXPECT_EQ(ids(d), c.after) << c.target;
        ASSERT_EQ(change.removed.size(), 1u);
        EXPECT_EQ(change.removed[0], old);
        EXPECT_EQ(change.at, std::stoi(c.target.substr(1)) - 1);
    }
}

TEST(BlockEditTest, DeletingTheHighestBlockBeforeAnyMintDoesNotFreeItsNumber) {
    // Anchors elsewhere (highlights, threads, proposals) may still name b5; a new block must not
    // inherit them.
    Document d = numbered(5);
    // The delete has to leave the counter at 5, the highest number while b5 still stands. A count
    // over the ids that remain would give 4, and the insert below would hand out b5 again.
    d.apply(BlockEdit::delete_("b5"), std::nullopt, 1);
    EXPECT_EQ(d.blocksMinted, 5);
    d.apply(BlockEdit::insert({para("x")}, "b4"), std::nullopt, 2);
    EXPECT_EQ(ids(d), (Strings{"b1", "b2", "b3", "b4", "b6"}));

    Document e = numbered(5);
    e.apply(BlockEdit::insert({para("x")}, "b5"), std::nullopt, 1);  // mints b6
    e.apply(BlockEdit::delete_("b6"), std::nullopt, 2);
    e.apply(BlockEdit::insert({para("y")}), std::nullopt, 3);
    EXPECT_EQ(e.blocks.front().id, "b7");
}

TEST(BlockEditTest, BlocksMintedIsRaisedToTheHighestNumberAndOtherwiseOnlyByMinting) {
    struct Case {
        Strings ids;
        std::optional<std::int64_t> minted;
        BlockEdit edit;
        std::optional<std::int64_t> mintedAfter;
        Strings added;
    };
    // An absent counter starts from the highest number among the ids, and a stored value above
    // them is kept. b007 counts as 7, so the next id is b8 without the padding. Where no id has a
    // number, minting starts at b1, and a negative number alone leaves the counter absent after a
    // delete.
    const std::vector<Case> cases{
        // a single-block replace mints nothing; the document's numbers are remembered
        {{"b1", "b2", "b9"}, std::nullopt, BlockEdit::replace("b2", {para("x")}), 9, {"b2"}},
        {{"b1", "b2"}, 40, BlockEdit::replace("b2", {para("x")}), 40, {"b2"}},
        // ids without a number take no part
        {{"intro", "b9"}, std::nullopt, BlockEdit::insert({para("x")}), 10, {"b10"}},
        {{"intro", "b9"}, 20, BlockEdit::insert({para("x")}), 21, {"b21"}},
        {{"intro", "b", "B3", "b3a", "bx"}, std::nullopt, BlockEdit::insert({para("x")}, "B3"), 1, {"b1"}},
        {{"b007", "b-4"}, std::nullopt, BlockEdit::insert({para("x")}), 8, {"b8"}},
        {{"b-4"}, std::nullopt, BlockEdit::delete_("b-4"), std::nullopt, {}},
        {{}, std::nullopt, BlockEdit::insert({para("x"), para("y")}), 2, {"b1", "b2"}},
    };
    for (const Case& c : cases) {
        Document d = documentWith(c.ids);
        d.blocksMinted = c.minted;
        const BlockChange change = d.apply(c.edit, std::nullopt, 1);
        EXPECT_EQ(d.blocksMinted, c.mintedAfter) << c.edit.toJson().dump();
        EXPECT_EQ(change.added, c.added) << c.edit.toJson().dump();
    }
}

TEST(BlockEditTest, BlockNumbers) {
    // A number is a lower-case b followed by at most one sign and then digits up to the end;
    // leading zeros are fine, spaces are not. The largest 64-bit value still parses, and one more
    // gives no number instead of wrapping round.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases{
        {"b1", 1},          {"b007", 7},  {"b+5", 5},         {"b-3", -3},       {"b0", 0},
        {"intro", {}},      {"b", {}},    {"B3", {}},         {"b3a", {}},       {"b+", {}},
        {"b-", {}},         {"b+-3", {}}, {"b 3", {}},        {"b3 ", {}},       {"", {}},
        {"b9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"b9223372036854775808", {}},
    };
    for (const auto& [id, number] : cases) EXPECT_EQ(blockNumber(id), number) << id;
}

TEST(BlockEditTest, FailuresLeaveTheDocumentAsItWas) {
    struct Case {
        std::string name;
        BlockEdit edit;
        std::optional<Block> expecting;
        Failure failure;
    };
    // Both blocks have the id and text of b3 and differ from it in one property, checked or the
    // marks of the first run. Comparing id and text alone would let these edits through.
    Block changedB3 = para("text of b3", "b3");
    changedB3.checked = false;
    Block remarkedB3 = para("text of b3", "b3");
    remarkedB3.runs[0].marks = Marks::emphasis;
    // The failures show the order of the checks: the target is looked up before the list of blocks
    // is examined, so replacing b9 with nothing reports the missing block. An insert with a target
    // compares the expected block as well, which is why expecting b2 at b3 gives changed("b3").
    const std::vector<Case> cases{
        {"replace without block", BlockEdit(BlockEdit::Action::replace, std::nullopt, {para("x")}), {},
         Failure::noBlock("")},
        {"delete without block", BlockEdit(BlockEdit::Action::delete_, std::nullopt, {}), {}, Failure::noBlock("")},
        {"replace of a missing block", BlockEdit::replace("b9", {para("x")}), {}, Failure::noBlock("b9")},
        {"missing block before empty list", BlockEdit::replace("b9", {}), {}, Failure::noBlock("b9")},
        {"insert after a missing block", BlockEdit::insert({para("x")}, "b9"), {}, Failure::noBlock("b9")},
        {"delete of a missing block", BlockEdit::delete_("b9"), {}, Failure::noBlock("b9")},
        {"insert of nothing", BlockEdit::insert({}, "b2"), {}, Failure::nothing()},
        {"insert of nothing at start", BlockEdit::insert({}), {}, Failure::nothing()},
        {"replace with nothing", BlockEdit::replace("b2", {}), {}, Failure::nothing()},
        {"expected block differs in checked", BlockEdit::replace("b3", {para("x")}), changedB3, Failure::changed("b3")},
        {"expected block differs in marks", BlockEdit::delete_("b3"), remarkedB3, Failure::changed("b3")},
        {"expected block is another block", BlockEdit::insert({para("x")}, "b3"), para("text of b2", "b2"),
         Failure::changed("b3")},
    };
    for (const Case& c : cases) {
        Document d = numbered(5);
        // A claim on b3 is present so that an edit refused halfway, after its claims were dropped,
        // would show in the comparison with the copy.
        d.claims = std::vector<Claim>{spanClaim("c1", "b3")};
        const Document before = d;
        const auto failure = failureOf([&] { d.apply(c.edit, c.expecting, 99); });
        // ASSERT leaves the test here if the edit went through, because the next line reads the
        // optional.
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(*failure, c.failure) << c.name;
        EXPECT_EQ(d, before) << c.name;
    }
    // Failures have to differ by kind and by block id, or the comparisons above could accept the
    // wrong one.
    EXPECT_NE(Failure::noBlock("b1"), Failure::changed("b1"));
    EXPECT_NE(Failure::noBlock("b1"), Failure::noBlock("b2"));
}

TEST(BlockEditTest, ExpectedBlockThatMatchesIsAcceptedAndDeleteIgnoresItsBlocks) {
    Document d = numbered(3);
    const BlockChange change = d.apply(BlockEdit(BlockEdit::Action::delete_, "b2", {para("ignored")}),
                                       para("text of b2", "b2"), 1);
    EXPECT_EQ(ids(d), (Strings{"b1", "b3"}));
    EXPECT_TRUE(change.added.empty());
    // The counter may be absent or 3 here. A higher value would mean that an id was minted for the
    // ignored block.
    EXPECT_FALSE(d.blocksMinted && *d.blocksMinted > 3);
}

TEST(BlockEditTest, PlacedBlocksTakeOnlyKindAndRuns) {
    Document d = numbered(2);
    // Apart from kind and runs, the block also carries an id already in use, a tick, a table and
    // an asset, so anything carried over by mistake shows in the comparison below.
    Block given("b1", Block::Kind::table({{"h"}, {"c"}}), {nivlet::Run("cell", Marks::strong)}, true,
                TableDetail{{{{nivlet::Run("h")}}, {{nivlet::Run("c")}}}, {std::nullopt}},
                ImageAsset{"https://example.com/a.png", "a.png", 10, 20});
    d.apply(BlockEdit::insert({given}, "b2"), std::nullopt, 1);
    const Block& placed = d.blocks.back();
    EXPECT_EQ(placed, Block("b3", given.kind, given.runs));
    EXPECT_EQ(ids(d), (Strings{"b1", "b2", "b3"}));  // the given id b1 is not used
}

TEST(BlockEditTest, InsertWithoutBlockGoesToTheStartEvenOfAnEmptyDocument) {
    Document d;
    // Without a target there is no block to compare, so the expected b1 is passed over although
    // the document has no such block.
    const BlockChange change = d.apply(BlockEdit::insert({para("x")}), para("never looked at", "b1"), 1);
    EXPECT_EQ(change.at, 0);
    EXPECT_EQ(ids(d), (Strings{"b1"}));
    // Ids follow the order of minting and not the position: "y" comes first in the document but
    // gets b2.
    d.apply(BlockEdit::insert({para("y")}), std::nullopt, 2);
    EXPECT_EQ(ids(d), (Strings{"b2", "b1"}));
}

TEST(BlockEditTest, ClaimsOfATakenOutBlockAreDroppedAndComeBackOnUndo) {
    // b3 is named by a span claim and by a row claim, so taking it out has to find both kinds and
    // drop c2 and c4 together.
    const std::vector<Claim> claims{spanClaim("c1", "b1"), spanClaim("c2", "b3"), rowClaim("c3", "b2"),
                                    rowClaim("c4", "b3"), spanClaim("c5", "b4")};
    struct Case {
        BlockEdit edit;
        Strings kept;
    };
    const std::vector<Case> cases{
        {BlockEdit::replace("b3", {para("x"), para("y")}), {"c1", "c3", "c5"}},
        {BlockEdit::replace("b3", {para("x")}), {"c1", "c3", "c5"}},  // the id lives on, its text does not
        {BlockEdit::delete_("b3"), {"c1", "c3", "c5"}},
        {BlockEdit::insert({para("x")}, "b3"), {"c1", "c2", "c3", "c4", "c5"}},
    };
    for (const Case& c : cases) {
        Document d = numbered(5);
        d.claims = claims;
        const Document before = d;
        const BlockChange change = d.apply(c.edit, std::nullopt, 1);
        EXPECT_EQ(claimIDs(d), c.kept) << c.edit.toJson().dump();
        d.undo(change, 2);
        // Comparing whole lists checks the order too: c2 has to return between c1 and c3, and c4
        // between c3 and c5.
        EXPECT_EQ(d.claims, before.claims) << c.edit.toJson().dump();
        EXPECT_EQ(d.blocks, before.blocks);
    }

    // A document without claims keeps them absent; an insert leaves an empty list as it is.
    Document none = numbered(3);
    // The inner apply is an argument, so the delete is finished before undo starts on the same
    // document.
    none.undo(none.apply(BlockEdit::delete_("b2"), std::nullopt, 1), 2);
    EXPECT_FALSE(none.claims);
    Document empty = numbered(3);
    empty.claims = std::vector<Claim>{};
    empty.apply(BlockEdit::delete_("b2"), std::nullopt, 1);
    EXPECT_EQ(empty.claims, std::vector<Claim>{});
}

TEST(BlockEditTest, UndoGivesBackTheBlocksExactlyAndKeepsTheMintedNumbers) {
    Document d = numbered(4);
    // Placed blocks do not take checked or asset from what they are given, so only the removed
    // block kept in the change can bring these two back.
    d.blocks[2].checked = true;
    d.blocks[2].asset = ImageAsset{"x.png", std::nullopt, std::nullopt, std::nullopt};
    const Document before = d;
    const BlockChange change = d.apply(BlockEdit::replace("b3", {para("a"), para("b"), para("c")}), std::nullopt, 5);
    // Three pieces replace b3: the first keeps its id and the other two are minted as b5 and b6,
    // which raises the counter from 4 to 6. The undo takes them out without lowering it, so the
    // insert at the end gets b7.
    EXPECT_EQ(d.blocksMinted, 6);
    d.undo(change, 7);
    EXPECT_EQ(d.blocks, before.blocks);
    EXPECT_EQ(d.blocksMinted, 6);
    EXPECT_EQ(d.editedAt, 7);
    d.apply(BlockEdit::insert({para("n")}), std::nullopt, 8);
    EXPECT_EQ(d.blocks.front().id, "b7");
}

TEST(BlockEditTest, UndoFindsMovedBlocksAndClampsItsPosition) {
    struct Case {
        std::string name;
        BlockChange change;
        Strings after;
    };
    const Block old = para("old", "b9");
    // The added blocks are found by id and taken out first, and the position then applies to what
    // is left. In the first row b4 and b1 go, b2 and b3 remain, and position 1 puts b9 between
    // them. Position 10 is cut to the end and -3 to 0.
    const std::vector<Case> cases{
        {"added blocks moved", {1, {old}, {"b4", "b1"}, {}, {}}, {"b2", "b9", "b3"}},
        {"position past the end appends", {10, {old}, {}, {}, {}}, {"b1", "b2", "b3", "b4", "b9"}},
        {"negative position goes to the start", {-3, {old}, {"b2"}, {}, {}}, {"b9", "b1", "b3", "b4"}},
        {"ids no longer there are skipped", {0, {}, {"b77"}, {}, {}}, {"b1", "b2", "b3", "b4"}},
    };
    for (const Case& c : cases) {
        Document d = numbered(4);
        d.undo(c.change, 3);
        EXPECT_EQ(ids(d), c.after) << c.name;
        EXPECT_EQ(d.editedAt, 3);
    }
}

TEST(BlockEditTest, NumbersRunningOutFailBeforeAnythingChanges) {
    Document d = numbered(2);
    // One number is left and the insert needs two. The shortage has to be noticed before the first
    // mint, otherwise "x" would have taken the last number by the time "y" fails.
    d.blocksMinted = std::numeric_limits<std::int64_t>::max() - 1;
    const Document before = d;
    EXPECT_EQ(failureOf([&] { d.apply(BlockEdit::insert({para("x"), para("y")}), std::nullopt, 1); }),
              Failure::exhausted());
    EXPECT_EQ(d, before);
    d.apply(BlockEdit::insert({para("x")}), std::nullopt, 1);
    EXPECT_EQ(d.blocks.front().id, "b9223372036854775807");
    // The counter now stands at the largest 64-bit value, so another mint has to fail instead of
    // overflowing.
    EXPECT_EQ(failureOf([&] { d.mintBlockID(); }), Failure::exhausted());
    d.apply(BlockEdit::replace("b1", {para("still fine")}), std::nullopt, 2);  // needs no new number
    EXPECT_EQ(d.blocks[1].text(), "still fine");
}

TEST(BlockEditTest, JsonForms) {
    const BlockEdit insertAtStart = BlockEdit::insert({para("x", "b1")});
    EXPECT_EQ(insertAtStart.toJson().dump(),
              R"({"action":"insert","blocks":[{"id":"b1","kind":{"paragraph":{}},"runs":[{"text":"x","marks":0}]}]})");
    const std::vector<BlockEdit> edits{insertAtStart, BlockEdit::replace("b2", {para("y", "b2"), para("z", "b5")}),
                                       BlockEdit::delete_("b3")};
    for (const BlockEdit& e : edits) EXPECT_EQ(BlockEdit::fromJson(*Json::parseOrdered(e.toJson().dump())), e);
    // An empty list of blocks is still written, and the form of a delete without it is refused
    // further down.
    EXPECT_EQ(BlockEdit::delete_("b3").toJson().dump(), R"({"action":"delete","block":"b3","blocks":[]})");

    // On reading, a null block counts as absent and an unknown key is passed over.
    EXPECT_EQ(BlockEdit::fromJson(*Json::parseOrdered(R"({"action":"insert","block":null,"blocks":[],"x":1})")),
              BlockEdit::insert({}));
    for (const char* bad : {R"({"action":"Delete","blocks":[]})", R"({"action":"delete"})", R"({"blocks":[]})",
                            R"({"action":"delete","block":3,"blocks":[]})", R"([])"})
        EXPECT_THROW(BlockEdit::fromJson(*Json::parseOrdered(bad)), DecodingError) << bad;

    // A change that dropped no claim has the three-key form; the undo record travels with it.
    Document d = numbered(3);
    d.claims = std::vector<Claim>{spanClaim("c1", "b2")};
    const BlockChange plain = numbered(3).apply(BlockEdit::delete_("b2"), std::nullopt, 1);
    EXPECT_EQ(plain.toJson().dump(),
              R"({"at":1,"removed":[{"id":"b2","kind":{"paragraph":{}},"runs":[{"text":"text of b2","marks":0}]}],"added":[]})");
    // This replace fills the two fields that the short form leaves out: c1 is dropped along with
    // b2, and placed has an entry for each piece, including the one that keeps the id b2.
    const BlockChange full = d.apply(BlockEdit::replace("b2", {para("x"), para("y")}), std::nullopt, 1);
    ASSERT_EQ(full.droppedClaims.size(), 1u);
    ASSERT_EQ(full.placed.size(), 2u);
    const BlockChange back = BlockChange::fromJson(*Json::parseOrdered(full.toJson().dump()));
    EXPECT_EQ(back, full);
    for (const char* bad : {R"({"removed":[],"added":[]})", R"({"at":0,"removed":[],"added":[1]})",
                            R"({"at":0,"removed":[],"added":[],"droppedClaims":[{"at":0}]})"})
        EXPECT_THROW(BlockChange::fromJson(*Json::parseOrdered(bad)), DecodingError) << bad;
}

TEST(BlockEditTest, EqualityAndHashingFollowEveryField) {
    const BlockEdit a = BlockEdit::replace("b1", {para("x")});
    EXPECT_EQ(a, BlockEdit::replace("b1", {para("x")}));
    // Equal edits must hash alike to work as keys in unordered containers. The unequal ones below
    // are compared by value only, since different edits may share a hash.
    EXPECT_EQ(std::hash<BlockEdit>{}(a), std::hash<BlockEdit>{}(BlockEdit::replace("b1", {para("x")})));
    EXPECT_NE(a, BlockEdit::replace("b1", {para("y")}));
    EXPECT_NE(a, BlockEdit(BlockEdit::Action::insert, "b1", {para("x")}));
    EXPECT_NE(a, BlockEdit::replace("b2", {para("x")}));
    // The raw name has no underscore; the enumerator needs one because delete is a C++ keyword.
    EXPECT_EQ(enumFromRaw<BlockEdit::Action>("delete"), BlockEdit::Action::delete_);
    EXPECT_EQ(rawValue(BlockEdit::Action::replace), "replace");
    EXPECT_FALSE(enumFromRaw<BlockEdit::Action>("remove"));
}

}  // namespace
}  // namespace nivlet::block_edit_test
