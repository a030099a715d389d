/*
 * Checks how a document is cut into searchable pieces and how the pieces near a given block are
 * returned as hits. passagePieces walks the blocks in order, carrying the latest heading along and
 * skipping blocks that yield no text. passagesAround builds on the same numbering: a hit's id is
 * the piece's position in that list, while its block is the position in the document, so the two
 * drift apart as blocks are skipped.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "library/PassagePieces.h"
#include "support/PassageDocuments.h"

namespace nivlet::passage_pieces_test {
namespace {

using Kind = Block::Kind;

using test::block;
using test::documentOf;
using test::para;
using test::tidesDocument;

TEST(PassagePiecesTest, CutsBlocksUnderTheirHeadings) {
    const Document doc = documentOf("T", {
                                             para("b1", "  lead  "),
                                             block("b2", Kind::heading(1), " Spaced "),
                                             block("b3", Kind::table({{"a", "b"}, {"c"}})),
                                             block("b4", Kind::table({{"", ""}})),
                                             block("b5", Kind::table({})),
                                             block("b6", Kind::image("")),
                                             block("b7", Kind::image(" alt ")),
                                             para("b8", " \n\t "),
                                             block("b9", Kind::listItem(0), "item"),
                                             block("b10", Kind::quote(), "quoted"),
                                             block("b11", Kind::separator()),
                                             block("b12", Kind::heading(2)),  // no runs: an empty heading
                                             block("b13", Kind::code(std::string("py")), "\nx = 1\n"),
                                             block("b14", Kind::embed(Block::Embed::math), "e=mc^2"),
                                         });
    // Each entry is block index, heading, text. The index counts skipped blocks too, so the first
    // table is 2. The heading is nullopt before the first heading, but an empty heading replaces "
    // Spaced " with an empty string. Paragraph and code text is trimmed, while headings and image
    // descriptions keep their spaces. A table with two empty cells still yields its separator; one
    // without rows yields nothing.
    const std::vector<PassagePiece> expected{
        {0, std::nullopt, "lead"},
        {2, " Spaced ", "a \u00B7 b\nc"},
        {3, " Spaced ", " \u00B7 "},  // not trimmed
        {6, " Spaced ", " alt "},
        {8, " Spaced ", "item"},
        {9, " Spaced ", "quoted"},
        {12, "", "x = 1"},
        {13, "", "e=mc^2"},
    };
    EXPECT_EQ(passagePieces(doc), expected);
    // A heading is carried by the pieces after it and is not a piece itself, so a document of
    // headings and separators has none.
    EXPECT_TRUE(passagePieces(documentOf("T", {block("b1", Kind::heading(1), "H"), block("b2", Kind::separator())})).empty());
}

TEST(PassagePiecesTest, PassagesAroundABlock) {
    const Document doc = tidesDocument();
    auto blocksOf = [](const std::vector<PassageHit>& hits) {
        std::vector<std::pair<std::int64_t, std::int64_t>> out;  // (id, block)
        for (const auto& h : hits) out.emplace_back(h.id, h.block);
        return out;
    };
    using Pairs = std::vector<std::pair<std::int64_t, std::int64_t>>;
    // The window is one block either side, measured in block numbers and not in pieces. Around
    // block 6 the piece at block 4 is left out, although it is the previous piece in the list.
    EXPECT_EQ(blocksOf(passagesAround(0, doc)), (Pairs{{0, 0}}));          // block 1 is a heading
    EXPECT_EQ(blocksOf(passagesAround(1, doc)), (Pairs{{0, 0}, {1, 2}}));  // around a heading: its neighbours
    EXPECT_EQ(blocksOf(passagesAround(4, doc)), (Pairs{{2, 3}, {3, 4}}));  // ids are positions in all pieces
    EXPECT_EQ(blocksOf(passagesAround(6, doc)), (Pairs{{4, 6}}));
    EXPECT_TRUE(passagesAround(40, doc).empty());
    // Block numbers at the ends of the range are far from every piece, not wrapped onto one.
    EXPECT_TRUE(passagesAround(std::numeric_limits<std::int64_t>::min(), doc).empty());
    // Stepping one past either end of the range would overflow a signed integer, which is
    // undefined behaviour in C++.
    EXPECT_TRUE(passagesAround(std::numeric_limits<std::int64_t>::max(), doc).empty());

    // Blocks 1 to 3 are in the window and block 1 is a heading, so the last hit is the table at
    // block 3.
    const PassageHit hit = passagesAround(2, doc).back();
    EXPECT_EQ(hit.documentID, doc.id);
    EXPECT_EQ(hit.title, doc.title);
    // The heading keeps its outer spaces and its decomposed accent, an e followed by U+0301.
    EXPECT_EQ(hit.heading, " Cafe\u0301 tides ");
    EXPECT_EQ(hit.text, "a \u00B7 b\nc");
    // No query is involved here, so coverage and match hold fixed values instead of a computed
    // score.
    EXPECT_EQ(hit.coverage, 1);
    EXPECT_EQ(hit.match, 0);
    EXPECT_EQ(hit.read, DocumentRead());
    EXPECT_FALSE(hit.isNote());
}

}  // namespace
}  // namespace nivlet::passage_pieces_test
