#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reading/CitationIndex.h"
#include "reading/PlanDocuments.h"

namespace nivlet::citation_index_test {
namespace {

using test::block;
using test::documentOf;
using test::heading;
using test::para;

Claim onText(std::string id, std::string block, std::int64_t start, std::int64_t length = 1) {
    return Claim(std::move(id), Claim::Anchor(Claim::TextSpan{std::move(block), start, length}), false, {});
}
Claim onRow(std::string id, std::string block, std::int64_t row) {
    return Claim(std::move(id), Claim::Anchor(Claim::Row{std::move(block), row}), false, {});
}

std::string idOf(const Claim* claim) { return claim ? claim->id : "-"; }

// b1 heading (s1), b2 two sentences (s2 "One two.", s3 "Three four."), b3 code, b4 table of three rows.
std::vector<Block> page() {
    return {heading("b1", 1, "Title"), para("b2", "One two. Three four."), block("b3", Block::Kind::code(), {nivlet::Run("x = 1")}),
            block("b4", Block::Kind::table({{"h"}, {"r0"}, {"r1"}, {"r2"}})), para("b5", "Five.")};
}

TEST(CitationIndexTest, NoClaimsNoIndex) {
    EXPECT_FALSE(CitationIndex::make(ReadingPlan(documentOf(page()))));
    EXPECT_FALSE(CitationIndex::make(ReadingPlan(documentOf(page(), std::vector<Claim>{}))));
}

TEST(CitationIndexTest, ClaimsBySentenceRowAndBlock) {
    // b2's claims are its sentence spans: [0, 9) and [9, 20); c3's span takes no word and makes
    // no sentence, but c3 starts inside the second.
    const std::vector<Claim> claims{
        onText("c1", "b2", 0, 9),    // first sentence of b2
        onText("c2", "b2", 9, 11),   // "Three four." starts at unit 9
        onText("c3", "b2", 10, 3),   // also in the second sentence: the later claim wins there
        onRow("c4", "b4", 2),
        onText("c5", "b3", 0, 5),    // code: a block without sentences
        onText("c6", "gone", 0, 1),  // a block the page no longer has
    };
    const ReadingPlan plan(documentOf(page(), claims));
    const auto index = CitationIndex::make(plan);
    ASSERT_TRUE(index);

    EXPECT_EQ(idOf(index->claimOfSentence(1)), "c1");
    EXPECT_EQ(idOf(index->claimOfSentence(2)), "c3");
    EXPECT_EQ(idOf(index->claimOfSentence(0)), "-");
    EXPECT_EQ(idOf(index->claimOfRow(3, 2)), "c4");
    EXPECT_EQ(idOf(index->claimOfRow(3, 3)), "-");
    EXPECT_EQ(idOf(index->claimOfBlock(3)), "-");
    EXPECT_EQ(idOf(index->claimOfBlock(2)), "c5");
    for (const char* id : {"c1", "c2", "c3", "c6"}) EXPECT_EQ(idOf(index->claimWithID(id)), id);
    EXPECT_EQ(idOf(index->claimWithID("c9")), "-");

    // Tokens: Title 0 | One 1 two. 2 Three 3 four. 4 | code 5 | table 6 | Five. 7
    EXPECT_EQ(index->tokenOf(claims[1], plan), 3);
    EXPECT_EQ(index->tokenOf(claims[4], plan), 5);
    EXPECT_EQ(index->tokenOf(claims[3], plan), 6);
    EXPECT_EQ(index->tokenOf(claims[5], plan), std::nullopt);

    std::vector<std::string> inFirst;
    for (const auto& section : plan.sections)
        for (const Claim& c : index->claimsIn(section)) inFirst.push_back(c.id);
    EXPECT_EQ(inFirst, (std::vector<std::string>{"c1", "c2", "c3", "c4", "c5"}));
}

TEST(CitationIndexTest, ClaimStartsAtSentenceBounds) {
    // The claims' spans become the block's sentences: [0, 4), [4, 8) and [8, 10); the empty
    // span at 4 takes no word and makes no sentence.
    const std::vector<Claim> claims{onText("c1", "b1", 0, 4), onText("c2", "b1", 4, 0), onText("c3", "b1", 4, 4),
                                    onText("c4", "b1", 8, 2)};
    const ReadingPlan plan(documentOf({para("b1", "Aaa Bbb Cc")}, claims));
    const auto index = CitationIndex::make(plan);
    ASSERT_TRUE(index);
    std::vector<std::string> bySentence;
    for (std::int64_t s = 0; s < static_cast<std::int64_t>(plan.sentences.size()); ++s)
        bySentence.push_back(idOf(index->claimOfSentence(s)));
    // A claim starting at the end of one sentence's range belongs to the next; of the two
    // starting there the later one is found.
    EXPECT_EQ(bySentence, (std::vector<std::string>{"c1", "c3", "c4"}));
    EXPECT_EQ(index->sentenceOf.at("c3"), 1);
}

}  // namespace
}  // namespace nivlet::citation_index_test
