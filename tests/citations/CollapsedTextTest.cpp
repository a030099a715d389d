#include "citations/CollapsedText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nivlet::collapsed_text_test {
namespace {

using Lines = std::vector<std::string>;

std::optional<CollapsedText::Match> find(const Lines& lines, std::string_view quote) {
    return CollapsedText(lines).range(CollapsedText::ofQuote(quote).characters);
}

TEST(CollapsedTextTest, FindsQuotesWhateverTheirWhiteSpaceButNotOtherDifferences) {
    const Lines file = {"int main() {", "    return  add(1,\t2);", "}"};
    struct Case {
        std::string quote;
        bool found;
    };
    const std::vector<Case> table = {
        {"return add(1, 2);", true},
        {"  return\n add(1,\r\n 2);  ", true},
        {"{ return add", true},  // across a line end
        {"Return add(1, 2);", false},
        {"return add(1,2);", false},
        {"return add(1, 22);", false},
        {"", false},
        {" \t\n", false},
    };
    for (const Case& c : table) EXPECT_EQ(find(file, c.quote).has_value(), c.found) << c.quote;
}

TEST(CollapsedTextTest, CharactersCompareByCanonicalEquivalence) {
    EXPECT_TRUE(find({"caf\u00E9 au lait"}, "cafe\u0301 au").has_value());
    EXPECT_TRUE(find({"cafe\u0301 au lait"}, "caf\u00E9 au").has_value());
    EXPECT_FALSE(find({"cafe au lait"}, "caf\u00E9").has_value());
}

TEST(CollapsedTextTest, FindsTheLeftmostMatchOfQuotesThatRepeatThemselves) {
    const CollapsedText text(Lines{"a a a b a a b a b"});
    EXPECT_EQ(text.range(CollapsedText::ofQuote("a a b").characters), (CollapsedText::Match{2, 7}));
    EXPECT_EQ(text.range(CollapsedText::ofQuote("a b a b").characters), (CollapsedText::Match{10, 17}));
    EXPECT_FALSE(text.range(CollapsedText::ofQuote("a b a a a").characters));
}

TEST(CollapsedTextTest, SearchesALongRunOfOneCharacterInOnePass) {
    // A quote of 100,000 "a" and a "b" against a line of a million "a": comparing the whole quote
    // at every place would take minutes.
    const std::string quote = std::string(100'000, 'a') + "b";
    const CollapsedText run(Lines{std::string(1'000'000, 'a')});
    EXPECT_FALSE(run.range(CollapsedText::ofQuote(quote).characters));
    const CollapsedText ended(Lines{std::string(1'000'000, 'a') + "b"});
    EXPECT_EQ(ended.range(CollapsedText::ofQuote(quote).characters), (CollapsedText::Match{900'000, 1'000'001}));
}

TEST(CollapsedTextTest, MatchesMapBackToLinesAndUTF16Ranges) {
    const Lines file = {"first line ends", "  second \U0001F600 starts"};
    const CollapsedText text(file);
    const auto match = text.range(CollapsedText::ofQuote("ends second \U0001F600").characters);
    ASSERT_TRUE(match);
    EXPECT_EQ(text.firstLine(*match), 0);
    const auto ranges = text.lineRanges(*match);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges.at(0), (Text::Range{11, 4}));
    // The emoji counts two UTF-16 units.
    EXPECT_EQ(ranges.at(1), (Text::Range{2, 9}));
    EXPECT_EQ(text.nonSpaceCount(), 26u);
    // A carriage return kept by a reader is white space too.
    EXPECT_TRUE(find({"a\r", "b"}, "a b").has_value());
}

TEST(CollapsedTextTest, PlaceCountIgnoresIndentationAndBlankLines) {
    const Lines file = {"def f():", "    x = 1", "", "    return x", "class A:", "  x = 1", "  return x"};
    EXPECT_EQ(placeCount({"x = 1", "return x"}, file), 2);
    EXPECT_EQ(placeCount({"  x = 1  ", "", "return x"}, file), 2);
    EXPECT_EQ(placeCount({"def f():"}, file), 1);
    EXPECT_EQ(placeCount({"", "   "}, file), 0);
    EXPECT_EQ(placeCount({"nowhere"}, file), 0);
    EXPECT_EQ(placeCount({"a", "a"}, {"a", "a", "a"}), 2);  // overlapping places count
}

}  // namespace
}  // namespace nivlet::collapsed_text_test
