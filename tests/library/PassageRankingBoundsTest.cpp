#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "library/PassageRanking.h"

// The ranking may choose before every row is read; whatever it chooses must be what it chooses
// once every row is read. Rows are drawn at random with many ties, shared sections and documents,
// and words found in the text, only in the title or heading, or not at all.

namespace nivlet::passage_ranking_bounds_test {
namespace {

using PassageSearch::PassageRanking;
using PassageSearch::ScoredRow;

struct Case {
    std::vector<double> weights;
    std::vector<ScoredRow> rows;  // in bm25 order
    std::int64_t limit = 10;
    std::optional<std::size_t> perDocument;
};

// A row whose every word is in `found` (0: absent, 1: in the text, 2: only in the title or heading).
ScoredRow rowOf(std::int64_t passage, const UUID& document, std::string heading, const std::vector<int>& found,
                const std::vector<double>& weights, double bm25) {
    ScoredRow row;
    row.passage = passage;
    row.documentID = document;
    row.heading = std::move(heading);
    row.bm25 = bm25;
    double total = 0, passageWeight = 0;
    for (std::size_t i = 0; i < found.size(); ++i) {
        total += weights[i];
        row.matched.push_back(found[i] != 0);
        passageWeight += weights[i] * (found[i] == 1 ? 1.0 : found[i] == 2 ? 0.6 : 0.0);
    }
    row.coverage = std::count(row.matched.begin(), row.matched.end(), true);
    if (total > 0) row.passageScore = passageWeight / total;
    return row;
}

Case randomCase(std::mt19937& random) {
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    Case out;
    const int words = below(4);  // a query without words ranks on bm25 alone
    for (int i = 0; i < words; ++i) out.weights.push_back(0.2 + below(40) / 10.0);
    std::vector<UUID> documents(1 + below(6));
    for (UUID& document : documents) document = UUID::random();
    const int rows = below(60);
    std::vector<double> scores;
    for (int i = 0; i < rows; ++i) scores.push_back(-1.0 - below(8) * (below(3) == 0 ? 0.5 : 1.0));
    std::sort(scores.begin(), scores.end());
    // Mostly rows holding every word in the text, as a cheap query's best rows do.
    const int fullShare = below(5);
    for (int i = 0; i < rows; ++i) {
        std::vector<int> found(words, 1);
        if (below(4) >= fullShare)
            for (int& word : found) word = below(3);
        out.rows.push_back(rowOf(i + 1, documents[below(static_cast<int>(documents.size()))],
                                 "h" + std::to_string(below(3)), found, out.weights, scores[i]));
    }
    out.limit = below(14) - 1;
    if (below(4) != 0) out.perDocument = 1 + below(5);
    return out;
}

std::vector<std::int64_t> passages(const std::vector<const ScoredRow*>& rows) {
    std::vector<std::int64_t> out;
    for (const ScoredRow* row : rows) out.push_back(row->passage);
    return out;
}

// What the ranking chooses once it has read every row.
std::vector<std::int64_t> chosenAfterEveryRow(const Case& c) {
    PassageRanking ranking(c.weights, true, c.limit, c.perDocument);
    for (const ScoredRow& row : c.rows) ranking.add(row);
    return passages(*ranking.chosen(std::nullopt));
}

// What it chooses when reading stops as soon as it chooses, and how many rows it read.
std::pair<std::vector<std::int64_t>, std::size_t> chosenEarly(const Case& c) {
    PassageRanking ranking(c.weights, true, c.limit, c.perDocument);
    std::size_t read = 0;
    for (;;) {
        const auto next = read < c.rows.size() ? std::optional(c.rows[read].bm25) : std::nullopt;
        if (auto chosen = ranking.chosen(next)) return {passages(*chosen), read};
        ranking.add(c.rows[read++]);
    }
}

TEST(PassageRankingBoundsTest, ChoosingEarlyChoosesWhatReadingEveryRowWould) {
    std::mt19937 random(52);
    std::size_t stoppedEarly = 0;
    for (int i = 0; i < 4000; ++i) {
        const Case c = randomCase(random);
        const auto [early, read] = chosenEarly(c);
        ASSERT_EQ(early, chosenAfterEveryRow(c)) << "case " << i << " stopped after " << read << " of "
                                                 << c.rows.size() << " rows";
        if (read < c.rows.size()) ++stoppedEarly;
    }
    EXPECT_GT(stoppedEarly, 1000u);  // the property above is not met by never stopping
}

TEST(PassageRankingBoundsTest, RowsHoldingEveryWordAreChosenAfterTheFirstFew) {
    const std::vector<double> weights{1.5, 0.7};
    std::vector<UUID> documents(4);
    for (UUID& document : documents) document = UUID::random();
    Case c{weights, {}, 10, 5};
    for (int i = 0; i < 250; ++i)
        c.rows.push_back(rowOf(i + 1, documents[i % 4], "", {1, 1}, weights, -20.0 + i * 0.05));
    const auto [chosen, read] = chosenEarly(c);
    EXPECT_EQ(chosen, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_LE(read, 12u);

    // One document holding every best row gives five, then the next documents' rows.
    Case one{weights, {}, 10, 5};
    for (int i = 0; i < 250; ++i)
        one.rows.push_back(rowOf(i + 1, documents[i < 100 ? 0 : 1 + i % 3], "", {1, 1}, weights, -20.0 + i * 0.05));
    const auto [chosenOne, readOne] = chosenEarly(one);
    EXPECT_EQ(chosenOne, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 101, 102, 103, 104, 105}));
    EXPECT_LT(readOne, 250u);
}

TEST(PassageRankingBoundsTest, WithoutRankingRowsKeepTheirOrderAndStopAtTheLimit) {
    const std::vector<double> none;
    const UUID document = UUID::random(), other = UUID::random();
    PassageRanking ranking(none, false, 3, 2);
    for (int i = 0; i < 3; ++i) ranking.add(rowOf(i + 1, document, "", {}, none, 0));
    EXPECT_FALSE(ranking.chosen(0.0));  // the document's third row is passed over
    ranking.add(rowOf(4, other, "", {}, none, 0));
    const auto chosen = ranking.chosen(0.0);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(passages(*chosen), (std::vector<std::int64_t>{1, 2, 4}));

    PassageRanking nothing(none, true, 0, 5);
    const auto empty = nothing.chosen(-3.0);
    ASSERT_TRUE(empty);  // a limit of 0 needs no row read
    EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace nivlet::passage_ranking_bounds_test
