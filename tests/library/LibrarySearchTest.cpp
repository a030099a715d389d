/*
 * Pins down how typed search text becomes an SQLite FTS5 MATCH expression. Text is normalised and
 * cut into terms; a bare word becomes a quoted prefix term with a trailing star, while a phrase
 * typed in quotation marks stays exact. The early tests compare strings and term lists alone, and
 * the last one runs generated expressions against a real database, so that the quoting is also
 * checked by SQLite's own parser.
 */
#include "library/LibrarySearch.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "library/LibraryStore.h"
#include "support/TempFolder.h"

namespace nivlet::library_search_test {
namespace {

using LibrarySearch::Term;

TEST(LibrarySearch, MatchExpressions) {
    struct Case {
        std::string typed;
        std::optional<std::string> expression;
    };
    const std::vector<Case> cases = {
        {"memory safety", R"("memory"* "safety"*)"},
        {"\"memory safety\" garden", R"("memory safety" "garden"*)"},
        {"\u201Ememory safety\u201C", R"("memory safety")"},
        {"\u00ABa b\u00BB \u201Cc\u201D", R"("a b" "c")"},
        {"", std::nullopt},
        {" \t\n ", std::nullopt},
        {"\"", std::nullopt},
        {"\"\"", std::nullopt},
        {"-- !!! ... ***", std::nullopt},
        {"x+y", R"("x+y"*)"},
        {"\"unclosed phrase", R"("unclosed phrase")"},
        {"a\tb\nc", R"("a"* "b"* "c"*)"},
        {"bell\aringing", R"("bell"* "ringing"*)"},
        {"cafe\u0301", "\"caf\u00E9\"*"},
        {"NEAR(a b) OR c:d NOT ^e", R"x("NEAR(a"* "b)"* "OR"* "c:d"* "NOT"* "^e"*)x"},
        {"two words two", R"("two"* "words"* "two"*)"},
        {"say\"hi\"there", R"("say"* "hi" "there"*)"},
        {"\u3053\u3093\u306B\u3061\u306F", "\"\u3053\u3093\u306B\u3061\u306F\"*"},
        {"\uE000", "\"\uE000\"*"},
        {"1984", R"("1984"*)"},
    };
    for (const auto& c : cases) EXPECT_EQ(LibrarySearch::matchText(c.typed), c.expression) << c.typed;
}

TEST(LibrarySearch, QuotationMarkKeptInATermIsDoubled) {
    // A quotation mark carrying a combining accent is one character that is no quotation
    // mark, so it stays inside the word and is doubled in the FTS5 string.
    EXPECT_EQ(LibrarySearch::matchText("a\"\u0301b"), "\"a\"\"\u0301b\"*");
    EXPECT_EQ(LibrarySearch::matchText("\"it's here\""), R"("it's here")");
}

TEST(LibrarySearch, OnlyTheStartOfAVeryLongTextIsSearched) {
    // A hundred thousand words give the first few hundred terms.
    std::string many;
    for (int i = 0; i < 100'000; ++i) many += "w" + std::to_string(i % 10) + " ";
    // Repeated words are not merged, and each word here yields exactly one star, so counting stars
    // counts terms. At three bytes a word, maxTextBytes must leave room for maxTerms words or the
    // count falls short.
    const auto expression = LibrarySearch::matchText(many);
    ASSERT_TRUE(expression);
    EXPECT_EQ(static_cast<std::size_t>(std::count(expression->begin(), expression->end(), '*')), LibrarySearch::maxTerms);
    EXPECT_EQ(expression->substr(0, 12), R"("w0"* "w1"* )");

    // Terms without a word character do not count towards the bound.
    std::string punctuated;
    for (std::size_t i = 0; i < LibrarySearch::maxTerms; ++i) punctuated += "-- ";
    EXPECT_EQ(LibrarySearch::matchText(punctuated + "last"), R"("last"*)");

    // A text cut inside a character is cut before it.
    const std::string text = std::string(LibrarySearch::maxTextBytes - 1, ' ') + "été";
    // The first é takes two bytes in UTF-8: one would fill the last permitted byte and the other
    // falls beyond it. Dropping the whole character leaves only spaces, hence no expression.
    EXPECT_EQ(LibrarySearch::matchText(text), std::nullopt);
}

TEST(LibrarySearch, CuttingIntoTerms) {
    struct Case {
        std::string text;
        std::vector<Term> terms;
    };
    // The flag is true for a term from quotation marks. Phrases lose outer padding but keep inner
    // double spaces, and an empty pair yields no term yet still separates its neighbours. The
    // accent stays decomposed here, whereas matchText composes it.
    const std::vector<Case> cases = {
        {"  one  \u201Ctwo  three\u201D four", {{"one", false}, {"two  three", true}, {"four", false}}},
        {"\" padded phrase \"", {{"padded phrase", true}}},
        {"end \"open", {{"end", false}, {"open", true}}},
        {"a\"\"b", {{"a", false}, {"b", false}}},
        {"line\r\nbreak", {{"line", false}, {"break", false}}},
        {"\u2003em\u2003space", {{"em", false}, {"space", false}}},
        {"e\u0301\"x\"", {{"e\u0301", false}, {"x", true}}},
        // A quotation mark carrying a combining mark is not a quotation mark.
        {"a\"\u0301b", {{"a\"\u0301b", false}}},
    };
    for (const auto& c : cases) EXPECT_EQ(LibrarySearch::terms(c.text), c.terms) << c.text;
}

TEST(LibrarySearch, Normalisation) {
    // The literals are split because a \x escape takes in all following hex digits, and b, c and d
    // would count as such.
    EXPECT_EQ(LibrarySearch::normalized("a\x07" "b\x1F" "c\x7F" "d"), "a b c d");
    EXPECT_EQ(LibrarySearch::normalized("re\u0301sume\u0301"), "r\u00E9sum\u00E9");
    EXPECT_EQ(LibrarySearch::normalized("tab\tand\nline"), "tab and line");
    EXPECT_EQ(LibrarySearch::normalized(""), "");
}

TEST(LibrarySearch, ExpressionsAreValidFullTextQueries) {
    // Whatever is typed, the expression runs as a MATCH without a syntax error.
    test::TempFolder folder;
    // Declared after the folder, so the store is destroyed first, while its directory still
    // exists.
    LibraryStore store(folder.path() / "library.sqlite");
    const std::vector<std::string> typed = {"NEAR(a b)", "a OR b", "col:x", "\"x\" \u201Cy", "^start", "a*b",
                                            "(((x", "-minus +plus", "don't", "\"a \u00AB b\""};
    store.withDatabase([&](LibraryDatabase& database) {
        auto& db = database.connection();
        db.run("INSERT INTO documents_fts (rowid, title, body) VALUES (1, 'Minus plus', 'a b col x start')");
        for (const auto& text : typed) {
            const auto expression = LibrarySearch::matchText(text);
            ASSERT_TRUE(expression) << text;
            EXPECT_NO_THROW(db.integerValue("SELECT count(*) FROM documents_fts WHERE documents_fts MATCH ?",
                                            {SQLiteDatabase::Value::text(*expression)}))
                << text << " -> " << *expression;
        }
        // This becomes "sta"* "min"*, and FTS5 joins adjacent strings with an implicit AND. The
        // prefixes find "start" in the body and "Minus" in the title, so terms may match in
        // different columns of one row.
        EXPECT_EQ(db.integerValue("SELECT count(*) FROM documents_fts WHERE documents_fts MATCH ?",
                                  {SQLiteDatabase::Value::text(*LibrarySearch::matchText("sta min"))}),
                  1);
    });
}

}  // namespace
}  // namespace nivlet::library_search_test
