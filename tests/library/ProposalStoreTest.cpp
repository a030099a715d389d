/*
 * Follows proposed edits of a document from being placed in its margin to being accepted or
 * rejected. Each test starts with a three-block document already saved. Placing turns every usable
 * proposal into a margin thread and returns how many it kept; accepting rewrites the stored
 * document, rejecting leaves it alone, and both record the decision in the thread. A proposal is
 * decided once, and one whose block has changed since can no longer be accepted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/MarginThread.h"
#include "library/MarginThreadError.h"
#include "library/LibraryStore.h"
#include "reading/ReadingPlan.h"
#include "support/Highlights.h"
#include "support/PassageDocuments.h"
#include "support/TempFolder.h"

namespace nivlet::proposal_store_test {
namespace {

using State = BlockProposal::State;
using test::para;
using test::TempFolder;

constexpr Date now = 819028800;

const Block moon = para("b1", "The moon pulls the sea.");
// A separator between the two paragraphs: a block that exists but has no words for a proposal to
// stand beside.
const Block rule = test::block("b2", Block::Kind::separator());
const Block twice = para("b3", "High water comes twice a day.");

struct ProposalStoreTest : ::testing::Test {
    TempFolder folder;
    LibraryStore store{folder.path() / "library.sqlite", [] { return now; }};
    // This order puts b3 at index 2, which the tests below rely on when they read or rewrite that
    // block.
    Document document = Document(UUID::random(), "Tides", Source(Source::Kind::file), 100, {moon, rule, twice});

    // Proposals can only be placed for a document the library holds, so it is saved before each
    // test.
    void SetUp() override { store.save(LibraryEntry(document, 0, std::nullopt, std::nullopt)); }

    BlockProposal proposal(BlockEdit edit, std::optional<Block> before, std::string why, std::string asked = "") {
        return BlockProposal(UUID::random(), document.id, std::move(edit), std::move(before), std::move(asked),
                             std::move(why), State::pending, std::nullopt, 50);
    }
    // Every call makes a proposal with a new random id, so a test that decides one has to keep the
    // value it placed. The replacement carries the block it was made for, while the insert below
    // has none and names the block it goes after.
    BlockProposal shorter() { return proposal(BlockEdit::replace("b3", {para("", "Twice a day.")}), twice, "shorter"); }
    BlockProposal added() { return proposal(BlockEdit::insert({para("", "Spring tides are high.")}, "b1"), std::nullopt, "adds"); }

    // Reads the library's copy, which shows accepted edits; the document member stays as it was
    // first saved.
    Document stored() { return store.loadEntry(document.id)->document; }

    // Gives the kind of margin error the call threw, and fails the test if it threw nothing.
    // Exceptions of other types pass through to the test framework.
    MarginThreadError::Case failure(const std::function<void()>& body) {
        try {
            body();
        } catch (const MarginThreadError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "no error";
        // Only fills the return value: the failure recorded above already fails the test, even
        // where the caller expects this very case.
        return MarginThreadError::Case::documentGone;
    }
};

TEST_F(ProposalStoreTest, PlacesPendingProposalsBesideTheirWords) {
    BlockProposal decided = shorter();
    decided.reject(60);
    BlockProposal elsewhere = shorter();
    elsewhere.documentID = UUID::random();
    // Only the first two can be placed. The others are already decided, name a block that is
    // missing or has no words, have no block to stand beside, or belong to another document; they
    // are skipped without an error.
    const std::vector<BlockProposal> proposals{
        shorter(),
        added(),
        decided,
        proposal(BlockEdit::replace("b9", {para("", "x")}), moon, "missing block"),
        proposal(BlockEdit::delete_("b2"), rule, "a rule has no words"),
        proposal(BlockEdit::insert({para("", "First.")}), std::nullopt, "at the start, beside nothing"),
        elsewhere,
    };
    EXPECT_EQ(store.placeProposals(proposals, "make it tighter", document), 2);

    const ReadingPlan plan(document);
    const std::vector<MarginThread> threads = store.marginThreads(document.id);
    ASSERT_EQ(threads.size(), 2u);
    for (std::size_t i = 0; i < threads.size(); ++i) {
        const MarginThread& thread = threads[i];
        EXPECT_EQ(thread.kind, MarginThread::Kind::change);
        ASSERT_EQ(thread.messages.size(), 1u);
        const MarginThread::Message& message = thread.messages[0];
        EXPECT_EQ(message.who, MarginThread::Message::Who::claude);
        // The proposal's reason doubles as the text of the thread's only message.
        EXPECT_EQ(message.text, message.edit->why);
        EXPECT_EQ(message.edit->asked, "make it tighter");  // the request, where the proposal names none
        // The thread covers the words of the block that the edit names; for the insert that is b1,
        // the block it goes after.
        EXPECT_EQ(thread.range, plan.wordRangeOfBlock(*message.edit->edit.block));;
    }

    // Listed top to bottom, as the margin shows them.
    const std::vector<BlockProposal> pending = store.pendingProposals(document.id);
    ASSERT_EQ(pending.size(), 2u);
    // The proposal for b3 was passed in first, so this order comes from the document and not from
    // the order of placing.
    EXPECT_EQ(pending[0].edit.block, "b1");
    EXPECT_EQ(pending[1].edit.block, "b3");
    // Compares the edits alone, since the stored proposal now carries the request and no longer
    // equals the one passed in.
    EXPECT_EQ(pending[1].edit, proposals[0].edit);
    // Having nothing to place is not an error; the count is simply 0.
    EXPECT_EQ(store.placeProposals({decided}, "", document), 0);
}

TEST_F(ProposalStoreTest, PlacingForADocumentThatIsGoneKeepsNothing) {
    Document missing = document;
    missing.id = UUID::random();
    // The proposal has to name the missing document as well, or it would be passed over as
    // belonging to another one.
    BlockProposal onMissing = shorter();
    onMissing.documentID = missing.id;
    EXPECT_EQ(failure([&] { store.placeProposals({onMissing}, "", missing); }), MarginThreadError::Case::documentGone);
    EXPECT_TRUE(store.marginThreads(missing.id).empty());
}

TEST_F(ProposalStoreTest, AcceptingAppliesTheEditAndKeepsTheDecision) {
    const BlockProposal replace = shorter();
    const BlockProposal insert = added();
    ASSERT_EQ(store.placeProposals({replace, insert}, "", document), 2);
    // Marks words in b1 before any edit, so that both accepted edits have to leave the highlight
    // in place.
    store.addHighlight(
        test::selection(document.id, "Tides", "The moon", ReadingPlan(document).wordRangeOfBlock("b1"), now));

    const BlockProposal accepted = store.acceptProposal(replace.id, 70);
    EXPECT_EQ(accepted.state, State::accepted);
    EXPECT_EQ(accepted.decidedAt, 70);
    EXPECT_TRUE(accepted.change);
    const Document after = stored();
    ASSERT_EQ(after.blocks.size(), 3u);
    // The replacement takes the old block's position, so the count stays at three.
    EXPECT_EQ(after.blocks[2].text(), "Twice a day.");
    EXPECT_EQ(store.pendingProposals(document.id), std::vector<BlockProposal>{insert});
    bool found = false;
    // Two threads exist in the margin, so the decided one is found by its proposal id; the flag
    // stays false if it is absent or differs from the returned proposal.
    for (const MarginThread& thread : store.marginThreads(document.id))
        if (thread.edit() && thread.edit()->id == replace.id) found = thread.edit() == accepted;
    EXPECT_TRUE(found);

    // The insert goes after the first block; the highlight on the block after it stays on its words.
    store.acceptProposal(insert.id, 80);
    const Document both = stored();
    ASSERT_EQ(both.blocks.size(), 4u);
    EXPECT_EQ(both.blocks[1].text(), "Spring tides are high.");
    // The expected range comes from a plan of the edited document. The insert lands after b1, so
    // the words of b1 keep their place.
    EXPECT_EQ(store.highlights(document.id).at(0).words, ReadingPlan(both).wordRangeOfBlock("b1"));
    EXPECT_TRUE(store.pendingProposals(document.id).empty());

    // A decision is final in both directions: an accepted proposal can be neither accepted again
    // nor rejected, and the document stays as it was.
    EXPECT_EQ(failure([&] { store.acceptProposal(replace.id, 90); }), MarginThreadError::Case::proposalDecided);
    EXPECT_EQ(failure([&] { store.rejectProposal(insert.id, 90); }), MarginThreadError::Case::proposalDecided);
    EXPECT_EQ(stored(), both);
}

TEST_F(ProposalStoreTest, AProposalThatNoLongerStandsChangesNothing) {
    const BlockProposal replace = shorter();
    ASSERT_EQ(store.placeProposals({replace}, "", document), 1);
    // The reader rewrote the block since.
    Document rewritten = document;
    // The block keeps its id and only its text changes, so looking up the id alone would not
    // reveal that the proposal is out of date.
    rewritten.blocks[2].runs[0].text = "High water comes twice each day.";
    store.save(LibraryEntry(rewritten, 0, std::nullopt, std::nullopt));
    // Taken after the save, so the comparison below shows only what the failed acceptance did.
    const std::vector<MarginThread> threads = store.marginThreads(document.id);

    // Written out instead of using failure(), because the sentence is checked along with the kind.
    try {
        store.acceptProposal(replace.id, 70);
        FAIL() << "accepted a proposal on a changed block";
    } catch (const MarginThreadError& error) {
        EXPECT_EQ(error.kind(), MarginThreadError::Case::proposalStale);
        EXPECT_STREQ(error.what(), "That edit no longer fits the document: its block has changed or is gone");
    }
    EXPECT_EQ(stored(), rewritten);
    EXPECT_EQ(store.marginThreads(document.id), threads);
    // The failed acceptance is not a decision: the proposal stays pending.
    EXPECT_EQ(store.pendingProposals(document.id), std::vector<BlockProposal>{replace});
}

TEST_F(ProposalStoreTest, RejectingLeavesTheDocumentAlone) {
    const BlockProposal replace = shorter();
    ASSERT_EQ(store.placeProposals({replace}, "", document), 1);
    const BlockProposal rejected = store.rejectProposal(replace.id, 75);
    EXPECT_EQ(rejected.state, State::rejected);
    EXPECT_EQ(rejected.decidedAt, 75);
    EXPECT_EQ(stored(), document);
    EXPECT_TRUE(store.pendingProposals(document.id).empty());
    // The thread stays in the margin with the rejected proposal in it, although nothing is pending
    // any more.
    EXPECT_EQ(store.marginThreads(document.id).at(0).edit(), rejected);

    // An id that was never placed is reported as gone, which is distinct from a proposal already
    // decided.
    EXPECT_EQ(failure([&] { store.acceptProposal(UUID::random(), 80); }), MarginThreadError::Case::proposalGone);
}

}  // namespace
}  // namespace nivlet::proposal_store_test
