/*
 * Checks a word-by-word difference between one old block, which may be absent, and the list of
 * blocks that replaces it. The result has two sides: runs of removed old words, given as word
 * indices, and stretches of added text, given as positions inside each new block. A table of small
 * edits fixes the exact output, a randomised test compares the kept words with an independently
 * computed longest common subsequence, and the last test covers inputs too large to compare.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "reading/PlanDocuments.h"
#include "reading/WordDiff.h"

namespace nivlet::word_diff_test {
namespace {

using test::block;
using test::para;
using Span = WordDiff::Span;
using Ranges = std::vector<Text::Range>;

TEST(WordDiffTest, RemovedRunsAndAddedStretches) {
    const struct {
        const char* name;
        std::optional<Block> old;
        std::vector<Block> blocks;
        // Indices of old words with both ends included: {1, 2} removes two words and {4, 4} one.
        std::vector<Span> removed;
        // One list per new block, in order and present even when nothing was added, so {{}, {},
        // {}} means three blocks without a stretch. Each range is a location and a length in the
        // block's text. In "keep new words keep" the added words start at 5 and run for 9 units,
        // including the space between them.
        std::vector<Ranges> added;
    } cases[] = {
        {"an insertion adds every word, one stretch per block", std::nullopt, {para("b1", "One two  three.")}, {},
         {{{0, 15}}}},
        {"the same text changes nothing", para("b1", "Same words here."), {para("b2", "Same words here.")}, {}, {{}}},
        {"one word replaced", para("b1", "a b c d"), {para("b1", "a x c d")}, {{1, 1}}, {{{2, 1}}}},
        {"ties skip the old word first", para("b1", "a b"), {para("b1", "b a")}, {{0, 0}}, {{{2, 1}}}},
        {"runs of removed words and stretches of added ones", para("b1", "keep one two keep three"),
         {para("b1", "keep new words keep")}, {{1, 2}, {4, 4}}, {{{5, 9}}}},
        {"a stretch never crosses into the next block", para("b1", "a b"), {para("b1", "a x"), para("b2", "y b")},
         {}, {{{2, 1}}, {{0, 1}}}},
        {"new code and tables take no part", para("b1", "a b"),
         {block("b2", Block::Kind::code(), {nivlet::Run("a b")}), block("b3", Block::Kind::table({{"a"}})), para("b4", "b")},
         {{0, 0}}, {{}, {}, {}}},
        {"an old code block's words all go", block("b1", Block::Kind::code(), {nivlet::Run("x = 1")}), {}, {{0, 2}}, {}},
        {"case and attached punctuation make other words", para("b1", "Word word"), {para("b1", "word, word,")},
         {{0, 1}}, {{{0, 11}}}},
    };
    for (const auto& c : cases) {
        const WordDiff diff(c.old, c.blocks);
        EXPECT_EQ(diff.removed, c.removed) << c.name;
        EXPECT_EQ(diff.added, c.added) << c.name;
    }
}

TEST(WordDiffTest, CanonicallyEqualWordsAreTheSameWord) {
    // The accented letter is one code point on the old side and a letter plus a combining accent
    // on the new one. Comparing raw code units would report the word as replaced.
    const WordDiff diff(para("b1", "caf\u00E9 au lait"), {para("b1", "cafe\u0301 au lait")});
    EXPECT_TRUE(diff.removed.empty());
    EXPECT_EQ(diff.added, (std::vector<Ranges>{{}}));
}

// Random pairs of short word lists: the words the difference keeps on each side are the same
// sequence, and it is a longest common one.
TEST(WordDiffTest, KeptWordsFormALongestCommonSubsequence) {
    // The fixed seed makes each run test the same 300 pairs, so a failure can be repeated.
    std::mt19937 random(19);
    const auto wordsOf = [&](std::size_t count) {
        std::vector<std::string> out;
        // Four possible letters for up to eleven words force many repeats, and with them many
        // competing alignments.
        for (std::size_t i = 0; i < count; ++i) out.push_back(std::string(1, static_cast<char>('a' + random() % 4)));
        return out;
    };
    for (int round = 0; round < 300; ++round) {
        // Lengths run from 0 to 11, so empty texts on either side are covered as well.
        const auto old = wordsOf(random() % 12), fresh = wordsOf(random() % 12);
        std::string oldText, newText;
        // One-letter words joined by single spaces put word k at offset 2k; the conversion from
        // stretches back to words below depends on it.
        for (const auto& w : old) oldText += (oldText.empty() ? "" : " ") + w;
        for (const auto& w : fresh) newText += (newText.empty() ? "" : " ") + w;
        const WordDiff diff(para("b1", oldText), {para("b2", newText)});

        // Starts with every word kept and strikes out what the difference reports, so an
        // unreported word counts as kept and shows up in the comparison.
        std::vector<bool> oldKept(old.size(), true), newKept(fresh.size(), true);
        for (const Span& run : diff.removed)
            for (auto i = run.first; i <= run.last; ++i) oldKept[static_cast<std::size_t>(i)] = false;
        // Steps from word start to word start. A stretch at 2 with length 3 visits offsets 2 and
        // 4, which are words 1 and 2.
        for (const Text::Range& stretch : diff.added.front())
            for (auto at = stretch.location; at < stretch.end(); at += 2) newKept[static_cast<std::size_t>(at / 2)] = false;
        std::vector<std::string> keptOld, keptNew;
        for (std::size_t i = 0; i < old.size(); ++i)
            if (oldKept[i]) keptOld.push_back(old[i]);
        for (std::size_t j = 0; j < fresh.size(); ++j)
            if (newKept[j]) keptNew.push_back(fresh[j]);

        // Cell [i][j] holds the best length for the words from i and j onward. The extra row and
        // column stay zero and stand for an exhausted side.
        std::vector<std::vector<std::size_t>> lcs(old.size() + 1, std::vector<std::size_t>(fresh.size() + 1));
        // Each cell reads its neighbours at i + 1 and j + 1, so the table is filled from the end.
        // Testing before decrementing keeps the unsigned index from wrapping below zero.
        for (std::size_t i = old.size(); i-- > 0;)
            for (std::size_t j = fresh.size(); j-- > 0;)
                lcs[i][j] = old[i] == fresh[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
        // Equal sequences show that the kept words are common to both sides; the length check
        // after it shows that no longer choice exists. The words themselves are not compared with
        // the table, since several longest sequences can exist.
        ASSERT_EQ(keptOld, keptNew) << oldText << " / " << newText;
        ASSERT_EQ(keptOld.size(), lcs[0][0]) << oldText << " / " << newText;
    }
}

// The number wraps at 97, so long texts repeat their words: word 97 is again the prefix followed
// by 0.
std::string numbered(std::int64_t count, const std::string& prefix) {
    std::string out;
    for (std::int64_t i = 0; i < count; ++i) out += (i ? " " : "") + prefix + std::to_string(i % 97);
    return out;
}

TEST(WordDiffTest, PairsPastTheTableCapCountEverythingChanged) {
    // 7,100 words on each side need 50.4 million cells, past the cap; they share every other
    // word, so a compared pair would keep many of them.
    const std::string oldText = numbered(7'100, "w"), newText = numbered(7'100, "w") + " end";
    const WordDiff past(para("b1", oldText), {para("b1", newText)});
    EXPECT_EQ(past.removed, (std::vector<Span>{{0, 7'099}}));
    // The whole new text is a single stretch, spaces included. It is plain ASCII, so its byte
    // count equals its length in text units.
    EXPECT_EQ(past.added, (std::vector<Ranges>{{{0, static_cast<std::int32_t>(newText.size())}}}));

    // Under the cap the same kind of pair is compared word by word.
    const WordDiff under(para("b1", numbered(2'000, "w")), {para("b1", numbered(2'000, "w") + " end")});
    EXPECT_TRUE(under.removed.empty());
    ASSERT_EQ(under.added.front().size(), 1u);
    EXPECT_EQ(under.added.front().front().length, 3);
}

}  // namespace
}  // namespace nivlet::word_diff_test
