/*
 * Checks how text is cut into words and how those words add up to block and document counts.
 * Strings are turned into UTF-16 first, because ranges and marks are both indexed by UTF-16 unit.
 * Exact word lists are compared where white space alone decides the cuts; where a dictionary
 * decides, general properties of the ranges are checked instead. The last test follows the counts
 * from blocks to reading positions and through JSON and back.
 */
#include <gtest/gtest.h>

#include "model/BlockCounts.h"
#include "model/Document.h"
#include "model/WordRanges.h"

namespace nivlet::word_ranges_test {
namespace {

using R = nivlet::Run;

// Copies the units into a string of its own, because the ICU buffer ends with the local `u`.
// Callers keep the result in a variable while a view of it is in use.
std::u16string units(std::string_view text) {
    const icu::UnicodeString u = Text::toUTF16(text);
    return std::u16string(u.getBuffer(), static_cast<std::size_t>(u.length()));
}

std::vector<std::string> words(std::string_view text, const std::vector<Marks>& marks = {}) {
    const std::u16string u = units(text);
    std::vector<std::string> out;
    for (const auto& r : wordRanges(std::u16string_view(u), marks))
        out.push_back(Text::toUTF8(icu::UnicodeString(u.data() + r.location, r.length)));
    return out;
}

// The tokenizer's promises, whatever the dictionary splits: ranges in order, not overlapping,
// holding no unmarked white space, and together covering every other unit.
void expectTiling(std::string_view text) {
    const std::u16string u = units(text);
    const auto ranges = wordRanges(std::u16string_view(u), {});
    std::vector<bool> covered(u.size(), false);
    std::int32_t last = 0;
    for (const auto& r : ranges) {
        // `last` is the end of the previous range. Equal is allowed, since words cut by a
        // dictionary touch with no space between them.
        EXPECT_GE(r.location, last) << text;
        EXPECT_GT(r.length, 0) << text;
        last = r.end();
        for (std::int32_t i = r.location; i < r.end(); ++i) {
            covered[static_cast<std::size_t>(i)] = true;
            EXPECT_FALSE(Text::isWhitespaceOrNewline(u[static_cast<std::size_t>(i)])) << text << " at " << i;
        }
    }
    EXPECT_LE(last, static_cast<std::int32_t>(u.size()));
    // Checks both directions: a missed letter fails as much as a covered space.
    for (std::size_t i = 0; i < u.size(); ++i)
        EXPECT_EQ(covered[i], !Text::isWhitespaceOrNewline(u[i])) << text << " unit " << i;
}

TEST(WordRangesTest, LatinWordsSplitAtWhiteSpaceOnly) {
    // No-break space, ideographic space and line separator cut words just as a plain space does,
    // and a run of them, such as CR LF, gives no empty word. Punctuation and hyphens stay inside
    // their word.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"two\twords", {"two", "words"}},
        {"  lead and trail \n", {"lead", "and", "trail"}},
        {"a\nb\r\nc   d\u00A0e\u3000f\u2028g", {"a", "b", "c", "d", "e", "f", "g"}},
        {"Hello, world! A well-known (fact).", {"Hello,", "world!", "A", "well-known", "(fact)."}},
        {"", {}},
        {" \t\n", {}},
        {"a\u200Bb", {"a\u200Bb"}},  // zero-width space is not white space
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(words(text), expected) << text;
        expectTiling(text);
    }
}

TEST(WordRangesTest, InlineCodeWithSpacesIsOneWord) {
    // The runs join with no space between them: "call" takes units 0 to 3, the code 4 to 10 and
    // "now" 11 to 13. The space at unit 8 is marked as code and does not cut, so the first word
    // ends at the plain space at unit 14.
    const Block block("b1", Block::Kind::paragraph(), {R("call"), R("f(a, b)", Marks::code), R("now then")});
    const auto ranges = block.wordRanges();
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], (Text::Range{0, 14}));  // "callf(a, b)now"
    EXPECT_EQ(unitMarks(block).size(), Text::utf16Length(block.text()));
    EXPECT_EQ(unitMarks(block)[5], Marks::code);
    // A short marks list counts as unmarked and is never read past.
    EXPECT_EQ(words("x y z", {Marks::code}), (std::vector<std::string>{"x", "y", "z"}));
}

TEST(WordRangesTest, ScriptsWithoutSpacesSplitByDictionary) {
    const std::vector<std::string> texts{
        "私は東京に行きました。",                      // Japanese
        "「東京」へ、行く。",                          // brackets and a comma
        "สวัสดีครับผมชื่อสมชาย",                       // Thai
        "ພາສາລາວເປັນພາສາ",                            // Lao
        "ភាសាខ្មែរគឺជាភាសា",                          // Khmer
        "မြန်မာဘာသာစကား",                             // Myanmar
        "iPhone用のアプリ2つ",                          // mixed Latin, digits and kana
        "这是中文句子，没有空格。",                    // Chinese
    };
    for (const auto& text : texts) {
        expectTiling(text);
        // Only more than one word is asked for, as the exact cuts depend on the dictionary in use.
        EXPECT_GT(words(text).size(), 1u) << text;
    }
    // An opening bracket goes with the word after it; closing punctuation and the comma stay
    // with the word before.
    const auto japanese = words("「東京」へ、行く。");
    // `rfind(x, 0)` looks at position 0 only, so a result of 0 means the word starts with x.
    EXPECT_EQ(japanese.front().rfind("「東京", 0), 0u) << japanese.front();
    for (const auto& w : japanese) {
        EXPECT_NE(w.rfind("」", 0), 0u) << w;
        EXPECT_NE(w.rfind("、", 0), 0u) << w;
    }
    // A supplementary-plane ideograph alone does not call the dictionary.
    EXPECT_EQ(words("a\U0002000Bb \U0002000B"), (std::vector<std::string>{"a\U0002000Bb", "\U0002000B"}));
    // Inline code inside a split chunk is never cut.
    const std::string code = "東京大阪";
    const auto n = Text::utf16Length(code);
    EXPECT_EQ(words(code, std::vector<Marks>(n, Marks::code)).size(), 1u);
}

TEST(WordRangesTest, WordCharacters) {
    // Letters and digits count, and so do a private-use character, a Roman numeral sign and a
    // fraction sign. Punctuation, spaces and an emoji do not, nor does empty text.
    const std::vector<std::pair<std::string, bool>> cases{
        {"", false}, {" ,.!? -- ", false}, {"7", true}, {"\u3042", true}, {"\uE000", true},
        {"\u2167", true}, {"é", true}, {"\u00BD", true}, {"\U0001F600", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(hasWordCharacter(text), expected) << text;
}

// Holds one block for each way of counting: words, a code card, and a separator that counts as
// nothing. The runs of b4 join to "a b c d e", five words.
Document countsDocument() {
    return Document(UUID(), "T", Source(Source::Kind::paste), 0,
                    {Block("b1", Block::Kind::heading(1), {R("One two three")}),
                     Block("b2", Block::Kind::code(), {R("let x = 1", Marks::code)}),
                     Block("b3", Block::Kind::separator()),
                     Block("b4", Block::Kind::paragraph(), {R("a b "), R("c", Marks::strong), R(" d e")})});
}

TEST(WordRangesTest, BlockCountsAndWordsRead) {
    const Document doc = countsDocument();
    const BlockCounts counts(doc);
    EXPECT_EQ(counts.blocks, (std::vector<BlockCounts::Count>{BlockCounts::Words{3}, BlockCounts::Card{},
                                                              BlockCounts::None{}, BlockCounts::Words{5}}));
    // A card is one token but no words, so the words are 3 + 5 = 8 and the tokens 3 + 1 + 5 = 9.
    EXPECT_EQ(counts.wordCount, 8);
    EXPECT_EQ(counts.tokenCount, 9);
    EXPECT_EQ(doc.wordCount(), 8);
    EXPECT_EQ(doc.tokenCount(), 9);
    // Positions count tokens, the results count words. Position 4 has passed the card and still
    // gives 3; from there on the result lags by one, so 5 gives 4. Values below 0 or past the end
    // are held to 0 and 8.
    const std::vector<std::pair<std::int64_t, std::int64_t>> positions{{0, 0}, {-3, 0}, {1, 1}, {3, 3}, {4, 3},
                                                                       {5, 4}, {6, 5}, {9, 8}, {20, 8}};
    for (const auto& [position, read] : positions) {
        EXPECT_EQ(counts.wordsRead(position, false), read) << position;
        EXPECT_EQ(doc.words(position), read) << position;
        // With the flag set, the position no longer matters and the full word count comes back.
        EXPECT_EQ(counts.wordsRead(position, true), 8) << position;
    }
    EXPECT_EQ(BlockCounts::fromJson(*Json::parseOrdered(counts.toJson().dump())), counts);
    // Stored counts that are negative or whose sum leaves the integer range are refused when
    // read, so a reading position can never overflow them.
    for (const char* bad : {R"({"blocks":[{"words":{"_0":-1}}],"wordCount":0,"tokenCount":0})",
                            R"({"blocks":[{"words":{"_0":9223372036854775807}},{"card":{}}],"wordCount":0,"tokenCount":0})",
                            R"({"blocks":[{"words":{"_0":9223372036854775807}},{"words":{"_0":1}}],"wordCount":0,"tokenCount":0})",
                            R"({"blocks":[],"wordCount":-1,"tokenCount":0})"}) {
        EXPECT_THROW(BlockCounts::fromJson(*Json::parseOrdered(bad)), DecodingError) << bad;
    }
    // The largest counts still accepted: one word fewer than the maximum leaves room for the
    // card's token, so the token count lands exactly on it.
    const BlockCounts largest = BlockCounts::fromJson(*Json::parseOrdered(
        R"({"blocks":[{"words":{"_0":9223372036854775806}},{"card":{}}],"wordCount":9223372036854775806,"tokenCount":9223372036854775807})"));
    EXPECT_EQ(largest.wordsRead(INT64_MAX, false), INT64_MAX - 1);
    EXPECT_EQ(largest.wordsRead(INT64_MAX - 1, false), INT64_MAX - 1);
    // Integral numbers written with a zero fraction read as integers.
    EXPECT_EQ(BlockCounts::fromJson(*Json::parseOrdered(R"({"blocks":[{"words":{"_0":7.0}}],"wordCount":7.0,"tokenCount":7})")).wordCount,
              7);
    // Fixes the stored form to the letter, key order included; a renamed key or case would fail
    // here even though the round trip above still passed.
    EXPECT_EQ(counts.toJson().dump(),
              R"({"blocks":[{"words":{"_0":3}},{"card":{}},{"none":{}},{"words":{"_0":5}}],"wordCount":8,"tokenCount":9})");

    Document code(UUID(), "C", Source(Source::Kind::paste), 0, {Block("b1", Block::Kind::code(), {R("x")})});
    EXPECT_EQ(code.wordCount(), 0);
    EXPECT_EQ(code.tokenCount(), 1);
    // Blocks are added after the counts were first asked for, so a count kept from the earlier
    // call would fail. The separator adds nothing and the quote adds two words and two tokens.
    code.blocks.push_back(Block("b2", Block::Kind::separator()));
    code.blocks.push_back(Block("b3", Block::Kind::quote(), {R("to be")}));
    EXPECT_EQ(code.wordCount(), 2);
    EXPECT_EQ(code.tokenCount(), 3);
}

}  // namespace
}  // namespace nivlet::word_ranges_test
