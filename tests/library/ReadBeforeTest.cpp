/*
 * Looks up sentences of the document being read among the passages the reader has already read
 * elsewhere. The tests save small documents into the fixture's store, record reading progress
 * there, and then ask, in that order, because a match is returned once the block holding it counts
 * as read. The remaining cases check what is held back: skimmed blocks, the document itself, pages
 * generated from it, and a call made from the store's own queue.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/LibraryStore.h"
#include "library/ReadBefore.h"
#include "platform/SerialQueue.h"
#include "reading/ReadingPlan.h"
#include "support/FixedDates.h"
#include "support/PassageDocuments.h"
#include "support/TestLibrary.h"

namespace nivlet::read_before_test {
namespace {

using test::para;

using test::december;

struct ReadBeforeTest : ::testing::Test, test::TestLibrary {
    ReadBeforeTest() : TestLibrary(december) {}

    GregorianDates calendar{Calendar{"en_GB", "UTC"}, 2};

    // The id is a new random one on each call, so two documents with the same title and blocks
    // stay distinct; tests keep the returned document to compare ids later.
    Document add(std::string title, std::vector<Block> blocks, Source::Kind kind = Source::Kind::file) {
        return saved(Document(UUID::random(), std::move(title), Source(kind), 0, std::move(blocks)));
    }
    // Marks the whole document read at `at`.
    void readAll(const Document& document, Date at) {
        // The plan supplies the token count, so the one section {0, n} covers the document
        // whatever its text. With no single section named, markRead marks the whole list it is
        // given.
        const ReadingPlan plan(document);
        const IndexSpan all{0, static_cast<std::int64_t>(plan.tokens.size())};
        store.markRead(document.id, std::nullopt, {all}, at);
    }
    // Sentence 7 is the one under test. Sentence 8 has two words, below the four a search needs,
    // so it adds no result and a count of 1 means that sentence 7 matched.
    std::vector<ReadBefore> ask(const std::string& sentence, const Document& reading) {
        return readBefore(store, {{7, sentence}, {8, "Nothing here."}}, reading, december, calendar);
    }
};

TEST_F(ReadBeforeTest, FindsAStrongMatchTheReaderHasRead) {
    // The matching sentence stands between two others, so the expected quote shows that a result
    // carries the one sentence and not the whole block.
    const Document earlier = add("Harbours", {para("b1", "Ships wait. Harbour pilots guide tankers past sandbars at dawn. Then they rest.")});
    const Document reading = add("Now", {para("b1", "Pilots guide tankers past sandbars.")});
    // "Guided" against "guide" and the added "the" still give the full strength of 1.0 below, and
    // so do the extra words "Harbour" and "at dawn" in the passage.
    const std::string sentence = "Pilots guided the tankers past the sandbars.";

    // Not read yet: nothing.
    EXPECT_TRUE(ask(sentence, reading).empty());

    readAll(earlier, december - 100);
    const auto found = ask(sentence, reading);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].sentence, 7);
    EXPECT_EQ(found[0].document, earlier.id);
    EXPECT_EQ(found[0].block, 0);
    EXPECT_EQ(found[0].quote, "Harbour pilots guide tankers past sandbars at dawn.");
    EXPECT_EQ(found[0].readAt, december - 100);
    EXPECT_DOUBLE_EQ(found[0].strength, 1.0);
    EXPECT_EQ(found[0].id(), "7/" + earlier.id.string() + "/0");

    // Fewer than four words and the document itself give nothing; quotation marks are read as spaces.
    EXPECT_TRUE(ask("Pilots guide tankers.", reading).empty());
    EXPECT_EQ(ask("Pilots guide \u201Ctankers past\u201D sandbars.", reading).size(), 1u);
    // The same sentence that matched above, now asked while its own source is the document being
    // read.
    EXPECT_TRUE(readBefore(store, {{1, sentence}}, earlier, december, calendar).empty());
    // A date in the sentence does not limit the search.
    EXPECT_EQ(ask("Pilots guided tankers past sandbars last week.", reading).size(), 1u);
}

TEST_F(ReadBeforeTest, ASkimmedBlockDoesNotCountAndTheNextCandidateIsTried) {
    const Document skimmed = add("Skimmed", {para("b1", "Harbour pilots guide tankers past sandbars at dawn.")});
    const Document read = add("Read", {para("b1", "At dusk harbour pilots guide tankers past sandbars.")});
    const Document reading = add("Now", {para("b1", "Pilots guide tankers past sandbars.")});
    const ReadingPlan plan(skimmed);
    // The report below gives 1 second of focus against an estimated 600, short of the 300 that
    // would make it read, so going past leaves it skimmed.
    const IndexSpan all{0, static_cast<std::int64_t>(plan.tokens.size())};
    // Gone past after a glance: skimmed, not read.
    store.record(skimmed.id, ReadProgress{all, 1, 600, true, december - 200}, {all});
    // Both candidates are saved by now, one skimmed and one never opened, and neither may be
    // returned.
    EXPECT_TRUE(ask("Pilots guided the tankers past the sandbars.", reading).empty());
    readAll(read, december - 100);
    const auto found = ask("Pilots guided the tankers past the sandbars.", reading);
    ASSERT_EQ(found.size(), 1u);
    // The skimmed document still matches the sentence; it must not use up the place of the one
    // that was read.
    EXPECT_EQ(found[0].document, read.id);
    EXPECT_EQ(found[0].quote, "At dusk harbour pilots guide tankers past sandbars.");
}

TEST_F(ReadBeforeTest, LeavesOutPagesBuiltOnTheDocumentBeingRead) {
    const Document reading = add("Now", {para("b1", "Pilots guide tankers past sandbars.")});
    Document page = test::documentOf("Page", {para("b1", "Harbour pilots guide tankers past sandbars at dawn.")});
    page.source = Source(Source::Kind::research);
    // The page names the document being read among those it was made from, so quoting it back
    // would present the reader's current text as an earlier find.
    page.generated = GeneratedPage("q", std::nullopt, std::nullopt, "p", "m", "f", 0,
                                   std::vector<GeneratedPage::DocumentRead>{{reading.id, "Now"}});
    saved(page);
    // Marking the page read leaves its link to the current document as the reason for the empty
    // answer.
    readAll(page, december - 100);
    EXPECT_TRUE(ask("Pilots guided the tankers past the sandbars.", reading).empty());
}

TEST_F(ReadBeforeTest, CalledFromTheStoresQueueFailsAtOnce) {
    const Document reading = add("Now", {para("b1", "Pilots guide tankers past sandbars.")});
    // The callback runs on the store's serial queue, and the lookup needs that queue again.
    // Waiting would block for good, so the nested call throws instead.
    EXPECT_THROW(store.withDatabase([&](LibraryDatabase&) { ask("Pilots guide tankers past sandbars.", reading); }),
                 SerialQueue::Reentered);
}

}  // namespace
}  // namespace nivlet::read_before_test
