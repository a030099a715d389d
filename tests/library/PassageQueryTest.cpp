/*
 * Checks how typed text becomes a passage query: date words are taken out first, quoted parts
 * become phrases, and the remaining words are kept as terms unless they are stop words. The FTS5
 * match text is then built from the phrases or, without any, from the terms. Smaller tests cover
 * the helpers that filter, clean and quote words. The rest cover loosened(), which takes a parsed
 * query and turns its phrases into terms, and the limit on very long input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/PassageQuery.h"
#include "support/FixedDates.h"

namespace nivlet::passage_query_test {
namespace {

using PassageSearch::Query;

// Noon on 15 December 2026 and on 10 March 2026, UTC.
using test::december;
// Counted in seconds from the start of 2001 UTC: 9,199 days and 43,200 seconds.
constexpr Date march = 794836800;

struct Row {
    const char* text;
    // An empty string differs from "-": "yesterday" does parse, into a query with a date and no
    // match text.
    const char* fts;  // "-" for no query
    std::vector<std::string> terms;
    std::vector<std::string> phrases;
    const char* dateWords;  // "" for none
};

// Terms are joined with OR and phrases with AND, and once there is a phrase the terms stay out of
// the match text, as with moon and sea. Repeated terms are merged only when spelled alike, case
// included; repeated phrases are kept. If nothing but stop words was typed and there is no date,
// the text becomes one phrase, as with "won't".
const Row rows[] = {
    {"", "-", {}, {}, ""},
    {" ?! … -- ", "-", {}, {}, ""},
    {"yesterday", "", {}, {}, "yesterday"},
    {"the tides", "\"tides\"*", {"tides"}, {}, ""},
    // Only stop words beside a date: the date alone is searched.
    {"what did I read in March", "", {}, {}, "in March"},
    {"what did I read", "\"what did I read\"", {}, {"what did I read"}, ""},
    {"Tides tides TIDES", "\"Tides\"* OR \"tides\"* OR \"TIDES\"*", {"Tides", "tides", "TIDES"}, {}, ""},
    {"tides Tides tides", "\"tides\"* OR \"Tides\"*", {"tides", "Tides"}, {}, ""},
    {"ai ml", "\"ai\" OR \"ml\"", {"ai", "ml"}, {}, ""},
    {"né", "\"né\"*", {"né"}, {}, ""},
    {"\"tidal power\" moon sea", "\"tidal power\"", {"moon", "sea"}, {"tidal power"}, ""},
    {"\"a b\" \u201Ca b\u201D", "\"a b\" AND \"a b\"", {}, {"a b", "a b"}, ""},
    {"don't stop", "\"stop\"*", {"stop"}, {}, ""},
    {"won't", "\"won't\"", {}, {"won't"}, ""},
    {"\"in March tides\"", "\"tides\"", {}, {"tides"}, "in March"},
    {"Reader's Tides, they're it's rock'n'roll 'tis", "\"reader\"* OR \"Tides,\"* OR \"rock'n'roll\"* OR \"'tis\"*",
     {"reader", "Tides,", "rock'n'roll", "'tis"}, {}, ""},
    {"essays last week", "\"essays\"*", {"essays"}, {}, "last week"},
    // FTS5 operators and column filters are words like any other.
    {"NEAR(a b) OR col:x ^y -z w*", "\"NEAR(a\"* OR \"b)\" OR \"col:x\"* OR \"^y\" OR \"-z\" OR \"w*\"",
     {"NEAR(a", "b)", "col:x", "^y", "-z", "w*"}, {}, ""},
};

TEST(PassageQueryTest, ParsesEveryExampleAtBothClocks) {
    for (const Date now : {december, march}) {
        // Tokyo is nine hours ahead, so noon UTC is 21:00 there on the same day.
        for (const char* zone : {"UTC", "Asia/Tokyo"}) {
            for (const int firstWeekday : {1, 2}) {
                const GregorianDates calendar(Calendar{"en_US", zone}, firstWeekday);
                for (const Row& row : rows) {
                    SCOPED_TRACE(row.text);
                    const auto query = PassageSearch::query(row.text, now, calendar);
                    if (std::string(row.fts) == "-") {
                        EXPECT_FALSE(query);
                        continue;
                    }
                    // The lines below dereference the query, so a missing one has to end the test
                    // here.
                    ASSERT_TRUE(query);
                    EXPECT_EQ(query->fts, row.fts);
                    EXPECT_EQ(query->terms, row.terms);
                    EXPECT_EQ(query->phrases, row.phrases);
                    EXPECT_EQ(query->dateWords.value_or(""), row.dateWords);
                    // The interval's bounds vary with clock and calendar, so only its presence is
                    // checked: it exists exactly when date words were found.
                    EXPECT_EQ(query->interval.has_value(), *row.dateWords != '\0');
                }
            }
        }
    }
}

TEST(PassageQueryTest, KeepsWordsByTheirCleanedForms) {
    // nullopt means the word is dropped as a stop word, judged on its cleaned form. A possessive
    // loses its ending and its capitals, but "Tides," stays as typed. The curly apostrophe counts
    // like the straight one.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"Reader's", "reader"}, {"Tides,", "Tides,"},         {"they're", std::nullopt}, {"it\u2019s", std::nullopt},
        {"can't", std::nullopt}, {"rock'n'roll", "rock'n'roll"}, {"'tis", "'tis"},        {"The", std::nullopt},
        {"we'll", std::nullopt}, {"Sailor\u2019s", "sailor"},
    };
    for (const auto& [word, kept] : cases) EXPECT_EQ(PassageSearch::keptTerm(word), kept) << word;
}

TEST(PassageQueryTest, PrefixesAndQuoting) {
    // Two plain letters are too short for a prefix search, which would match far too many words,
    // yet a single accented letter is allowed.
    EXPECT_TRUE(PassageSearch::allowsPrefix("cat"));
    EXPECT_TRUE(PassageSearch::allowsPrefix("\u00E9"));
    EXPECT_FALSE(PassageSearch::allowsPrefix("go"));
    EXPECT_FALSE(PassageSearch::allowsPrefix("\r\n"));
    // FTS5 escapes a quote inside a string by doubling it. The prefix star goes after the closing
    // quote, since inside it would be part of the text.
    EXPECT_EQ(PassageSearch::matchString("say \"hi\"", false), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(PassageSearch::termMatch("ab\"cd"), "\"ab\"\"cd\"*");
    EXPECT_EQ(PassageSearch::cleaned("\u00ABCaf\u00C9!\u00BB"), "caf\u00E9");
}

TEST(PassageQueryTest, LoosensPhrasesIntoTheirWords) {
    const GregorianDates calendar(Calendar{"en_US", "UTC"});
    const auto query = PassageSearch::query("\"the tidal\u3000power\" moon \"of \u00B7\" in March", december, calendar);
    ASSERT_TRUE(query);
    const auto loose = PassageSearch::loosened(*query);
    ASSERT_TRUE(loose);
    // Existing terms come first, then the phrase words. The ideographic space U+3000 separates
    // words too, "the" and "of" fall away as stop words, and the lone dot leaves no word.
    EXPECT_EQ(loose->terms, (std::vector<std::string>{"moon", "tidal", "power"}));
    EXPECT_EQ(loose->fts, "\"moon\"* OR \"tidal\"* OR \"power\"*");
    EXPECT_TRUE(loose->phrases.empty());
    // The date limit is dropped, but its words stay in the result.
    EXPECT_FALSE(loose->interval);
    EXPECT_EQ(loose->dateWords, "in March");
    // A phrase made only of stop words leaves no term to search for, so there is no looser query.
    EXPECT_FALSE(PassageSearch::loosened(*PassageSearch::query("\"what is\"", december, calendar)));
}

TEST(PassageQueryTest, ReadsOnlyTheStartOfAVeryLongText) {
    const GregorianDates calendar(Calendar{"en_US", "UTC"});
    std::string text;
    // The words are numbered to be distinct; repeats would be merged and the count below would say
    // nothing about the limit.
    for (int i = 0; i < 5000; ++i) text += "w" + std::to_string(i) + " ";
    const auto query = PassageSearch::query(text, december, calendar);
    ASSERT_TRUE(query);
    EXPECT_EQ(query->terms.size(), 256u);
    EXPECT_EQ(query->terms.front(), "w0");
}

}  // namespace
}  // namespace nivlet::passage_query_test
