/*
 * Runs hand-built queries against short texts to pin down two results that must agree on what a
 * word match is: the flags a Matcher returns for a text, and the spans marks() returns for
 * highlighting. Queries go in as terms and phrases directly, so the parser plays no part. A
 * Matcher is built once from a query and may then read texts repeatedly, while marks() takes the
 * query and text in a single call. The last two tests cover the set of common stems and the cost
 * of marking a long passage.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/PassageMatcher.h"
#include "platform/Text.h"
#include "reading/PorterStemmer.h"

namespace nivlet::passage_matcher_test {
namespace {

// Sets just the word lists; the other fields, such as the match text, keep their defaults, so a
// result here can depend on nothing but terms and phrases.
PassageSearch::Query queryOf(std::vector<std::string> terms, std::vector<std::string> phrases = {}) {
    PassageSearch::Query query;
    query.terms = std::move(terms);
    query.phrases = std::move(phrases);
    return query;
}

TEST(PassageMatcherTest, MatchesStemsPrefixesAndAdjacentWords) {
    struct Case {
        std::vector<std::string> terms;
        std::vector<std::string> phrases;
        const char* text;
        // One flag per term in query order, then one per phrase: moon, sea and "tidal power" give
        // {false, true, true}. An empty query gives an empty vector.
        std::vector<bool> flags;
    };
    // A term matches from the start of a word by its stem: "bridges" becomes "bridg", which begins
    // "bridgework". The two-letter "ox" must equal the whole word. A hyphenated term becomes
    // adjacent words with a prefix allowed on the last, so "e-mail" finds "e mailbox", while the
    // phrase "e mail" does not.
    const Case cases[] = {
        {{"bridges"}, {}, "A Bridge over water", {true}},
        {{"bridges"}, {}, "the bridgework held", {true}},
        {{"ox"}, {}, "oxen in the field", {false}},
        {{"ox"}, {}, "an ox", {true}},
        {{"Caf\u00E9"}, {}, "a cafe", {true}},
        {{"Caf\u00E9"}, {}, "CAF\u00C9S", {true}},
        {{"e-mail"}, {}, "send e mail", {true}},
        {{"e-mail"}, {}, "an e-mail", {true}},
        {{"e-mail"}, {}, "an e mailbox", {true}},
        {{"e-mail"}, {}, "mail e", {false}},
        {{"e-mail"}, {}, "e long mail", {false}},
        {{"e-mail"}, {}, "the mail", {false}},
        {{}, {"e mail"}, "an e mailbox", {false}},
        {{}, {"tidal power"}, "Tidal powers", {true}},
        {{}, {"tidal power"}, "power, tidal", {false}},
        {{}, {"tide"}, "riptides", {false}},
        {{"tide"}, {}, "...", {false}},
        {{}, {}, "anything", {}},
        {{"moon", "sea"}, {"tidal power"}, "the sea and tidal power", {false, true, true}},
        // A text is read until every entry is met, whichever comes first.
        {{"moon"}, {"tidal power"}, "tidal power under the moon", {true, true}},
        {{"sea"}, {"tidal power"}, "sea, sea and then tidal power", {true, true}},
        {{}, {"tidal power"}, "tidal tidal power", {true}},
        {{}, {"abstract base class"}, "an abstract abstract base class", {true}},
        {{"sea"}, {"..."}, "the sea", {true, false}},
    };
    for (const Case& c : cases) {
        PassageSearch::Matcher matcher(queryOf(c.terms, c.phrases));
        EXPECT_EQ(matcher.matches(c.text), c.flags) << c.text;
        // A second reading, from the stems kept, gives the same.
        EXPECT_EQ(matcher.matches(c.text), c.flags) << c.text;
    }
}

std::vector<std::string> markedWords(const PassageSearch::Query& query, const std::string& text) {
    std::vector<std::string> out;
    // Spans count UTF-16 units, not the bytes of the std::string, so the words are cut out with
    // utf16Slice; substr would go wrong after the first non-ASCII character.
    for (const IndexSpan& mark : PassageSearch::marks(query, text))
        out.push_back(Text::utf16Slice(text, static_cast<std::size_t>(mark.lower), static_cast<std::size_t>(mark.count())));
    return out;
}

TEST(PassageMatcherTest, MarksWholeWords) {
    EXPECT_EQ(markedWords(queryOf({"tide"}), "riptide and tides"), (std::vector<std::string>{"tides"}));
    // The query word is already a stem, and the mark still covers the full word, not just the five
    // letters that matched.
    EXPECT_EQ(markedWords(queryOf({"bridg"}), "Bridging the bridges"),
              (std::vector<std::string>{"Bridging", "bridges"}));
    // Phrase words are marked wherever they stand; an apostrophe stays inside a word.
    EXPECT_EQ(markedWords(queryOf({}, {"tidal power"}), "power, then tidal; the keeper's log"),
              (std::vector<std::string>{"power", "tidal"}));
    // The word starts at UTF-16 unit 2 and is 5 units long, but in UTF-8 it starts at byte 4 and
    // takes 6 bytes.
    EXPECT_EQ(markedWords(queryOf({"Caf\u00E9"}), "\u2014 caf\u00E9s \u2014"), (std::vector<std::string>{"caf\u00E9s"}));
    EXPECT_TRUE(PassageSearch::marks(queryOf({}), "anything").empty());
}

TEST(PassageMatcherTest, CommonStemsHoldTheStemsOfCommonWords) {
    const auto& stems = PassageSearch::commonStems();
    // The set holds stems, so a word has to be stemmed before it is looked up: "happened" is found
    // as "happen".
    EXPECT_TRUE(stems.contains(PorterStemmer::stem("happened")));
    EXPECT_TRUE(stems.contains(PorterStemmer::stem("using")));
    EXPECT_FALSE(stems.contains(PorterStemmer::stem("tides")));
    EXPECT_LT(stems.size(), 160u);  // words that share a stem give one entry
}

TEST(PassageMatcherTest, MarksALongPassageForAPhraseOfThousandsOfWords) {
    // Each passage word is looked up among the query's stems, not compared with each of them:
    // 50,001 words against a 5,000-word phrase would take minutes that way.
    std::string phrase;
    for (int i = 0; i < 5000; ++i) phrase += "p" + std::to_string(i) + " ";
    std::string text;
    for (int i = 0; i < 50000; ++i) text += "zz ";
    text += "p4999";
    const auto marks = PassageSearch::marks(queryOf({}, {phrase}), text);
    ASSERT_EQ(marks.size(), 1u);
    // 50,000 repeats of the three-unit "zz " put the last word at 150,000, and its five letters
    // end the half-open span at 150,005. It is marked although the rest of the phrase is absent.
    EXPECT_EQ(marks[0], (IndexSpan{150000, 150005}));
}

}  // namespace
}  // namespace nivlet::passage_matcher_test
