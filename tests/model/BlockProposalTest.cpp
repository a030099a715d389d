/*
 * Checks the life of a proposed edit: accepting it applies the edit to a document and records the
 * resulting change, rejecting it only marks it, and undoing an accepted one takes the change back
 * and makes it pending again. The document is passed into these calls, so the tests compare both
 * the proposal and the document after a step. The state decides which calls have an effect, and a
 * call in the wrong state leaves both sides as they were. A replace or delete also depends on the
 * block seen when it was proposed, and an undo on the placed blocks being unchanged. The last
 * tests cover reading JSON, equality and hashing.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "EditFixtures.h"
#include "model/BlockProposal.h"
#include "model/Document.h"

namespace nivlet::block_proposal_test {
namespace {

using namespace edit_fixtures;
using Strings = std::vector<std::string>;
using State = BlockProposal::State;
using Failure = BlockEdit::Failure;

const UUID proposalID = *UUID::parse("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
const UUID documentID = *UUID::parse("0E984725-C51C-4BF4-9960-E1C80E27ABA0");

// Builds an undecided proposal created at time 100. Leaving out before suits an insert; for a
// replace or delete it gives the case where nothing is known of the old block, which accept
// refuses.
BlockProposal proposal(BlockEdit edit, std::optional<Block> before = std::nullopt) {
    return BlockProposal(proposalID, documentID, std::move(edit), std::move(before), "make it shorter", "too long",
                         State::pending, std::nullopt, 100);
}

TEST(BlockProposalTest, Stands) {
    const Document five = numbered(5);
    Document edited = numbered(5);
    // Only the text changes and the id stays b3, so a check by id alone would still find the block
    // and let an outdated proposal overwrite the reader's words.
    edited.blocks[2].runs[0].text = "changed by the reader";
    const Block b3 = five.blocks[2];
    // This insert at the start would stand while pending, so the rejected state is the one reason
    // for the expected false.
    BlockProposal decided = proposal(BlockEdit::insert({para("x")}));
    decided.state = State::rejected;
    struct Case {
        std::string name;
        BlockProposal p;
        Document in;
        bool stands;
    };
    // An insert needs its target to exist, or no target at all. A replace or delete must name a
    // block that is present and equal to before, so it does not stand when before is absent, even
    // though b3 is there.
    const std::vector<Case> cases{
        {"insert at the start, empty document", proposal(BlockEdit::insert({para("x")})), Document(), true},
        {"insert after a present block", proposal(BlockEdit::insert({para("x")}, "b2")), five, true},
        {"insert after a missing block", proposal(BlockEdit::insert({para("x")}, "b9")), five, false},
        {"replace without block", proposal(BlockEdit(BlockEdit::Action::replace, std::nullopt, {para("x")}), b3), five,
         false},
        {"delete without block", proposal(BlockEdit(BlockEdit::Action::delete_, std::nullopt, {}), b3), five, false},
        {"replace of an unchanged block", proposal(BlockEdit::replace("b3", {para("x")}), b3), five, true},
        {"replace of a changed block", proposal(BlockEdit::replace("b3", {para("x")}), b3), edited, false},
        {"delete of an unchanged block", proposal(BlockEdit::delete_("b3"), b3), five, true},
        {"replace without before", proposal(BlockEdit::replace("b3", {para("x")})), five, false},
        {"decided", decided, five, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.p.stands(c.in), c.stands) << c.name;
}

TEST(BlockProposalTest, AcceptingAppliesOnlyWhatStands) {
    struct Case {
        std::string name;
        BlockProposal p;
        Failure failure;
    };
    const Block b3 = numbered(5).blocks[2];
    // The target is looked up before the old block is compared, so b9 reports noBlock with or
    // without a before. Only for a block that exists does a missing or different before give
    // changed.
    const std::vector<Case> cases{
        {"replace of a changed block", proposal(BlockEdit::replace("b3", {para("x")}), para("what it was", "b3")),
         Failure::changed("b3")},
        // Without the block the proposer saw, nothing shows the reader has not rewritten it.
        {"replace without before", proposal(BlockEdit::replace("b3", {para("x")})), Failure::changed("b3")},
        {"delete without before", proposal(BlockEdit::delete_("b3")), Failure::changed("b3")},
        {"replace of a missing block", proposal(BlockEdit::replace("b9", {para("x")}), b3), Failure::noBlock("b9")},
        {"missing block without before", proposal(BlockEdit::delete_("b9")), Failure::noBlock("b9")},
        {"replace naming no block", proposal(BlockEdit(BlockEdit::Action::replace, std::nullopt, {para("x")})),
         Failure::noBlock("")},
        {"insert of nothing", proposal(BlockEdit::insert({}, "b1")), Failure::nothing()},
    };
    for (const Case& c : cases) {
        Document d = numbered(5);
        const Document documentBefore = d;
        // accept changes the proposal it is called on, so each case works on a copy and c.p
        // remains the value to compare with. A refused accept has to leave the proposal pending
        // and undecided.
        BlockProposal p = c.p;
        EXPECT_EQ(failureOf([&] { p.accept(d, 200); }), c.failure) << c.name;
        EXPECT_EQ(d, documentBefore) << c.name;
        EXPECT_EQ(p, c.p) << c.name;
    }

    // The same replace with the block it expected goes through.
    Document d = numbered(5);
    BlockProposal p = proposal(BlockEdit::replace("b3", {para("x")}), b3);
    p.accept(d, 200);
    EXPECT_EQ(p.state, State::accepted);
    // The id comes from the replaced block and the content from the proposal.
    EXPECT_EQ(d.blocks[2], para("x", "b3"));
}

TEST(BlockProposalTest, AcceptUndoAndAcceptAgainWithTheirJson) {
    Document d = numbered(5);
    BlockProposal p = proposal(BlockEdit::insert({para("six"), para("seven")}, "b2"));
    // Fields without a value, here before, change and decidedAt, are left out, and the time is
    // written as a floating-point number. The same text is expected again after the undo, so
    // nothing of the accept may linger.
    const std::string pendingJson =
        R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","documentID":"0E984725-C51C-4BF4-9960-E1C80E27ABA0",)"
        R"("edit":{"action":"insert","block":"b2","blocks":[)"
        R"({"id":"","kind":{"paragraph":{}},"runs":[{"text":"six","marks":0}]},)"
        R"({"id":"","kind":{"paragraph":{}},"runs":[{"text":"seven","marks":0}]}]},)"
        R"("asked":"make it shorter","why":"too long","state":"pending","createdAt":100.0})";
    EXPECT_EQ(p.toJson().dump(), pendingJson);

    p.accept(d, 200);
    EXPECT_EQ(ids(d), (Strings{"b1", "b2", "b6", "b7", "b3", "b4", "b5"}));
    EXPECT_EQ(p.state, State::accepted);
    EXPECT_EQ(p.decidedAt, 200);
    // ASSERT, because the lines below dereference change.
    ASSERT_TRUE(p.change);
    EXPECT_EQ(p.change->at, 2);
    EXPECT_TRUE(p.change->removed.empty());
    EXPECT_EQ(p.change->added, (Strings{"b6", "b7"}));
    const ordered_json accepted = p.toJson();
    EXPECT_EQ(accepted["state"], "accepted");
    EXPECT_EQ(accepted["decidedAt"], 200.0);
    EXPECT_EQ(accepted["change"]["added"], (ordered_json{"b6", "b7"}));
    EXPECT_EQ(BlockProposal::fromJson(*Json::parseOrdered(accepted.dump())), p);

    // Deciding again is ignored.
    const BlockProposal acceptedProposal = p;
    const Document acceptedDocument = d;
    // b2 is still in the document, so by its content the edit would fit a second time and add two
    // more blocks. The accepted state alone prevents that, and it also keeps the reject from
    // replacing the recorded decision.
    p.accept(d, 201);
    p.reject(202);
    EXPECT_EQ(p, acceptedProposal);
    EXPECT_EQ(d, acceptedDocument);

    EXPECT_TRUE(p.undo(d, 300));
    EXPECT_EQ(d.blocks, numbered(5).blocks);
    EXPECT_EQ(d.editedAt, 300);
    EXPECT_EQ(p.toJson().dump(), pendingJson);
    // The first undo made the proposal pending again, so there is no accepted change left to take
    // back.
    EXPECT_FALSE(p.undo(d, 301));

    // Undoing does not return the numbers 6 and 7 to the counter, so accepting again places the
    // same two blocks as b8 and b9.
    p.accept(d, 400);
    EXPECT_EQ(p.change->added, (Strings{"b8", "b9"}));
}

TEST(BlockProposalTest, UndoChecksWhatTheEditPlaced) {
    struct Case {
        std::string name;
        std::function<void(Document&)> since;
        bool undone;
    };
    // The placed b6 sits at index 2, right after b2. A new text, mark or kind there stops the
    // undo, which would otherwise throw the later work away, while a tick does not count. Losing
    // b7 is enough to refuse the whole undo, and edits to blocks the proposal did not place have
    // no influence.
    const std::vector<Case> cases{
        {"nothing changed", [](Document&) {}, true},
        {"placed text changed", [](Document& d) { d.blocks[2].runs[0].text = "mine"; }, false},
        {"placed marks changed", [](Document& d) { d.blocks[2].runs[0].marks = Marks::strong; }, false},
        {"placed kind changed", [](Document& d) { d.blocks[2].kind = Block::Kind::heading(1); }, false},
        {"placed block ticked", [](Document& d) { d.blocks[2].checked = true; }, true},
        {"placed block deleted", [](Document& d) { d.apply(BlockEdit::delete_("b7"), std::nullopt, 250); }, false},
        {"another block edited", [](Document& d) { d.blocks[0].runs[0].text = "mine"; }, true},
    };
    for (const Case& c : cases) {
        Document d = numbered(5);
        BlockProposal p = proposal(BlockEdit::insert({para("six"), para("seven")}, "b2"));
        p.accept(d, 200);
        c.since(d);
        // The copies are made after the change in between, so a refused undo has to keep that
        // change and not fall back to the document as it was right after the accept.
        const Document documentBefore = d;
        const BlockProposal proposalBefore = p;
        EXPECT_EQ(p.undo(d, 300), c.undone) << c.name;
        if (c.undone) {
            EXPECT_EQ(p.state, State::pending) << c.name;
            EXPECT_FALSE(p.change || p.decidedAt) << c.name;
            EXPECT_FALSE(findBlock(d.blocks, "b6") || findBlock(d.blocks, "b7")) << c.name;
        } else {
            EXPECT_EQ(d, documentBefore) << c.name;
            EXPECT_EQ(p, proposalBefore) << c.name;
        }
    }
}

TEST(BlockProposalTest, ReplaceAndDeleteUndoWithTheirClaims) {
    Document d = numbered(5);
    d.claims = std::vector<Claim>{spanClaim("c1", "b3"), spanClaim("c2", "b4")};
    const Document original = d;

    // blocks[2] is b3 as it stands now; passing it as before is what lets the accept go through.
    BlockProposal replace = proposal(BlockEdit::replace("b3", {para("short")}), d.blocks[2]);
    replace.accept(d, 200);
    EXPECT_EQ(claimIDs(d), (Strings{"c2"}));
    EXPECT_TRUE(replace.undo(d, 300));
    EXPECT_EQ(d.blocks, original.blocks);
    EXPECT_EQ(d.claims, original.claims);

    // A delete puts the block back at its place, or at the end once the document is shorter.
    BlockProposal remove = proposal(BlockEdit::delete_("b5"), d.blocks[4]);
    remove.accept(d, 400);
    d.apply(BlockEdit::delete_("b1"), std::nullopt, 401);
    d.apply(BlockEdit::delete_("b2"), std::nullopt, 402);
    // b5 was taken from index 4. With b1 and b2 gone as well only two blocks remain, so the
    // position is cut to 2, the end. A delete places no blocks, so the later edits do not stop its
    // undo.
    EXPECT_TRUE(remove.undo(d, 403));
    EXPECT_EQ(ids(d), (Strings{"b3", "b4", "b5"}));
}

// Undone in any order, accepted proposals give the claims back in their places: by the ids,
// which number the claims in page order, not by positions another undo has shifted.
TEST(BlockProposalTest, UndoInAnyOrderRestoresTheClaimsOrder) {
    for (const bool acceptedOrder : {true, false}) {
        SCOPED_TRACE(acceptedOrder ? "undone in the order accepted" : "undone last first");
        Document d = numbered(5);
        // b3 has two claims, so a single undo has to bring back c3 and c4 together and in order.
        d.claims = std::vector<Claim>{spanClaim("c1", "b1"), spanClaim("c2", "b2"), spanClaim("c3", "b3"),
                                      spanClaim("c4", "b3"), spanClaim("c5", "b5")};
        const Document original = d;
        BlockProposal first = proposal(BlockEdit::replace("b1", {para("new one")}), d.blocks[0]);
        first.accept(d, 200);
        BlockProposal second = proposal(BlockEdit::delete_("b3"), d.blocks[2]);
        second.accept(d, 201);
        BlockProposal third = proposal(BlockEdit::replace("b2", {para("new two")}), d.blocks[1]);
        third.accept(d, 202);
        EXPECT_EQ(claimIDs(d), (Strings{"c5"}));
        // The second proposal and the first have already dropped their claims when the third drops
        // c2, so c2 stood at index 0 then. Undone in the order accepted, c1, c3 and c4 are back
        // before it, and index 0 would put c2 in front of c1; its id places it between c1 and c3.
        // The list holds pointers because undo changes the proposals.
        std::vector<BlockProposal*> undos{&first, &second, &third};
        if (!acceptedOrder) std::reverse(undos.begin(), undos.end());
        for (BlockProposal* p : undos) EXPECT_TRUE(p->undo(d, 300));
        EXPECT_EQ(d.blocks, original.blocks);
        EXPECT_EQ(claimIDs(d), (Strings{"c1", "c2", "c3", "c4", "c5"}));
    }
    // Claims with ids of another form go back to their old positions.
    Document d = numbered(3);
    // These ids do not all carry a number to sort by, so "x" has to return to index 1, where it
    // stood before the delete.
    d.claims = std::vector<Claim>{spanClaim("intro", "b1"), spanClaim("x", "b2"), spanClaim("c1", "b3")};
    const BlockChange change = d.apply(BlockEdit::delete_("b2"), std::nullopt, 1);
    d.undo(change, 2);
    EXPECT_EQ(claimIDs(d), (Strings{"intro", "x", "c1"}));
}

TEST(BlockProposalTest, RejectAndUndoOnlyFromTheirStates) {
    Document d = numbered(3);
    BlockProposal p = proposal(BlockEdit::delete_("b2"), d.blocks[1]);
    EXPECT_FALSE(p.undo(d, 1));  // pending
    p.reject(2);
    EXPECT_EQ(p.state, State::rejected);
    EXPECT_EQ(p.decidedAt, 2);
    const BlockProposal rejected = p;
    // Calls that do not fit the state are passed over without a failure. b2 is unchanged, so the
    // delete would still apply if the state were not looked at.
    p.accept(d, 3);
    p.reject(4);
    EXPECT_FALSE(p.undo(d, 5));
    EXPECT_EQ(p, rejected);
    EXPECT_EQ(d, numbered(3));
    EXPECT_FALSE(p.stands(d));
    EXPECT_EQ(p.toJson()["state"], "rejected");
    EXPECT_EQ(p.toJson()["decidedAt"], 2.0);

    // Accepted but without a recorded change (only from decoded data): nothing to undo.
    BlockProposal bare = proposal(BlockEdit::delete_("b2"));
    // The state is set by hand because accept would record a change along with it.
    bare.state = State::accepted;
    EXPECT_FALSE(bare.undo(d, 6));
}

TEST(BlockProposalTest, JsonReading) {
    Document d = numbered(3);
    BlockProposal p = proposal(BlockEdit::replace("b2", {para("x")}), d.blocks[1]);
    // Accepting a replace fills before, change and decidedAt, so the round trip covers the
    // optional fields too. The fraction in 7.25 shows that times are not cut to whole seconds.
    p.accept(d, 7.25);
    const std::string written = p.toJson().dump();
    EXPECT_EQ(BlockProposal::fromJson(*Json::parseOrdered(written)), p);

    // before and change are null while decidedAt is missing, and both have to read as absent. The
    // id is in lower case yet must equal proposalID, the time is a whole number, and the extra key
    // is passed over.
    const std::string minimal =
        R"({"id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","documentID":"0E984725-C51C-4BF4-9960-E1C80E27ABA0",)"
        R"("edit":{"action":"delete","block":"b2","blocks":[]},"before":null,"asked":"","why":"",)"
        R"("state":"pending","change":null,"createdAt":1,"extra":true})";
    const BlockProposal read = BlockProposal::fromJson(*Json::parseOrdered(minimal));
    EXPECT_FALSE(read.before || read.change || read.decidedAt);
    EXPECT_EQ(read.id, proposalID);
    EXPECT_EQ(read.edit, BlockEdit::delete_("b2"));

    // Each pair spoils one thing in the text that was just read without error, so an exception can
    // only come from that change.
    const std::vector<std::pair<std::string, std::string>> breaks{
        {R"("state":"pending")", R"("state":"Pending")"},
        {R"("asked":"",)", ""},
        {R"("createdAt":1)", R"("createdAt":"1")"},
        {R"("id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8")", R"("id":"not a uuid")"},
        {R"("before":null)", R"("before":{"id":"b2"})"},
        {R"("edit":{"action":"delete",)", R"("edit":{"action":"drop",)"},
    };
    for (const auto& [from, to] : breaks) {
        std::string text = minimal;
        // The first text of a pair has to occur in minimal exactly as written: if find fails,
        // replace throws std::out_of_range and the case fails for the wrong reason.
        text.replace(text.find(from), from.size(), to);
        EXPECT_THROW(BlockProposal::fromJson(*Json::parseOrdered(text)), DecodingError) << to;
    }
}

TEST(BlockProposalTest, EqualityCoversEveryField) {
    Document d = numbered(3);
    const BlockProposal p = proposal(BlockEdit::delete_("b2"), d.blocks[1]);
    // Each copy gets one altered field. The count has to match the assignments below, since a copy
    // left untouched would equal p and fail the comparison.
    std::vector<BlockProposal> variants(6, p);
    variants[0].id = documentID;
    variants[1].before = d.blocks[0];
    variants[2].why = "other";
    variants[3].state = State::rejected;
    variants[4].decidedAt = 1;
    // A default BlockChange is still a recorded change, so it has to differ from having none.
    variants[5].change = BlockChange{};
    for (const BlockProposal& v : variants) EXPECT_NE(v, p);
    EXPECT_EQ(std::hash<BlockProposal>{}(p), std::hash<BlockProposal>{}(BlockProposal(p)));
    EXPECT_EQ(enumFromRaw<State>("accepted"), State::accepted);
}

}  // namespace
}  // namespace nivlet::block_proposal_test
