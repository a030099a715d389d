/*
 * These tests fix the arithmetic of timed reading: which letter of a word is the pivot, how long a
 * word is held, how speed builds up and steps, and how a reader's own pace is measured. Tokens are
 * built by hand, so a factor depends on the text, marks and end flags a row gives. Factors are
 * checked raw first, then scaled to average one, then turned into seconds. The pace test feeds
 * stretches of words and seconds into an accumulator and reads back a bounded rate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "reading/Pacing.h"
#include "reading/ReadingPace.h"

namespace nivlet::pacing_test {
namespace {

using Token = ReadingPlan::Token;

// The end flags are set by the caller and are not derived from the text, so "cat." without a flag
// is a word that ends no sentence.
Token word(std::string text, Marks marks = {}, bool endsSentence = false, bool endsBlock = false) {
    Token t;
    t.text = std::move(text);
    t.marks = marks;
    t.endsSentence = endsSentence;
    t.endsBlock = endsBlock;
    return t;
}

Token card() {
    Token t;
    t.kind = Token::Kind::card;
    t.text = "Table";
    return t;
}

TEST(Pacing, PivotLetterAndSplit) {
    struct Case {
        std::string word;
        std::int64_t letters;
        Pacing::Split split;
    };
    // The pivot moves right as the letter count grows: the second of five letters, the third of
    // seven, the fifth of twenty. Punctuation is not counted but stays in its part, so the three
    // parts joined give the word back. In "(hello)," the second letter is "e", leaving "(h" before
    // it.
    const std::vector<Case> cases{
        {"", 0, {"", "", ""}},
        {"\u2014", 0, {"", "\u2014", ""}},  // an em dash alone
        {"a", 1, {"", "a", ""}},
        {"reading", 7, {"re", "a", "ding"}},
        {"(hello),", 5, {"(h", "e", "llo),"}},
        {"internationalization", 20, {"inte", "r", "nationalization"}},  // 14 letters or more: the fifth
        {"caf\u00e9s", 5, {"c", "a", "f\u00e9s"}},
        {"cafe\u0301s", 5, {"c", "a", "fe\u0301s"}},  // a combining accent stays with its letter
        {"3.5", 2, {"3.", "5", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Pacing::letterCount(c.word), c.letters) << c.word;
        EXPECT_EQ(Pacing::splitAtOrp(c.word), c.split) << c.word;
    }
    // With no letters to count, the index falls back to the first character.
    EXPECT_EQ(Pacing::orpIndex("\u2014"), 0);
    // Nine letters put the pivot on the third, "n", and the opening quote shifts its index from 2
    // to 3.
    EXPECT_EQ(Pacing::orpIndex("\u201Cwonderful\u201D"), 3);  // the quote counts as a character, not a letter
}

TEST(Pacing, HoldFactors) {
    struct Case {
        Token token;
        double factor;
    };
    // The lengths fit 0.06 for each letter past eight: 9 letters give 1.06, 11 give 1.18, 13 give
    // 1.30, and 21 stop at 1.36. Closing quotes and brackets after a comma or semicolon do not
    // hide it. Length, code and strong factors multiply, while of the pauses for clause, sentence
    // and block only the strongest applies.
    const std::vector<Case> cases{
        {card(), 0},
        {word("cat"), 1.0},
        {word("elephants"), 1.06},
        {word("extraordinary"), 1.30},
        {word("incomprehensibilities"), 1.36},
        {word("3.5"), 1.3},
        {word("cat,"), 1.5},
        {word("cat,\u201D"), 1.5},
        {word("cat;)"), 1.5},
        {word("cat.\u201D"), 1.0},  // a full stop is no clause mark
        {word("cat", {}, true), 2.0},
        {word("cat,", {}, true, true), 2.5},  // only the block end counts
        {word("cat", Marks::code), 1.3},
        {word("cat", Marks::strong), 1.15},
        {word("programmers", Marks{Marks::code, Marks::strong}, false, true), 1.18 * 1.3 * 1.15 * 2.5},
    };
    for (const auto& c : cases) EXPECT_NEAR(Pacing::pauseFactor(c.token), c.factor, 1e-9) << c.token.text;
}

TEST(Pacing, NormalisedFactorsAverageOne) {
    EXPECT_TRUE(Pacing::normalizedFactors({}).empty());
    const std::vector<Token> cards{card(), card()};
    // Cards have factor 0 and do not count toward the average, so a run made up of cards must come
    // back as zeros and not as a division by zero.
    EXPECT_EQ(Pacing::normalizedFactors(cards), (std::vector<double>{0, 0}));
    const std::vector<Token> one{word("cat.", {}, true)};
    EXPECT_EQ(Pacing::normalizedFactors(one), std::vector<double>{1.0});
    // The two words have raw factors 1 and 2, average 1.5, and are divided by it. Counting the
    // card as well would make the average 1.
    const std::vector<Token> run{word("cat"), card(), word("dog", {}, true)};
    const auto factors = Pacing::normalizedFactors(run);
    ASSERT_EQ(factors.size(), 3u);
    EXPECT_NEAR(factors[0], 1.0 / 1.5, 1e-12);
    EXPECT_EQ(factors[1], 0);
    EXPECT_NEAR(factors[2], 2.0 / 1.5, 1e-12);
}

TEST(Pacing, RampDelayStepsAndLines) {
    // Speed starts at 0.6 and gains 0.08 a word, so the fourth step is 0.92 and the fifth is full
    // speed; a negative position counts as the start.
    const std::vector<std::pair<std::int64_t, double>> ramp{{0, 0.6}, {4, 0.92}, {5, 1.0}, {50, 1.0}, {-3, 0.6}};
    for (auto [n, speed] : ramp) EXPECT_NEAR(Pacing::rampSpeed(n), speed, 1e-12) << n;
    // A word at 300 a minute takes 0.2 s, and the opening speed of 0.6 stretches it to a third of
    // a second. At position 9 the ramp is over, so factor 2 at 600 a minute is 2 × 0.1 s.
    EXPECT_NEAR(Pacing::delay(1.0, 300, 0), 0.2 / 0.6, 1e-12);
    EXPECT_NEAR(Pacing::delay(2.0, 600, 9), 0.2, 1e-12);

    struct Step {
        std::int64_t from, direction, to;
    };
    // Speeds lie on a grid of 25 between 150 and 900. An off-grid 160 goes to the nearest grid
    // value in the direction asked, 175 or 150. A direction of 0 acts as a step down, and speeds
    // outside the range come back to its ends.
    for (const Step& s : std::vector<Step>{{160, 1, 175}, {160, -1, 150}, {175, 0, 150}, {175, 1, 200},
                                           {900, 1, 900}, {150, 0, 150}, {100, 1, 150}, {2000, -1, 900}})
        EXPECT_EQ(Pacing::stepped(s.from, s.direction), s.to) << s.from << " by " << s.direction;

    // The values fit six units to a word: 60 make ten words, 2 s at 300 a minute. Short and empty
    // lines are held for at least 0.6 s.
    EXPECT_DOUBLE_EQ(Pacing::lineSeconds(60, 300), 2.0);
    EXPECT_DOUBLE_EQ(Pacing::lineSeconds(6, 900), 0.6);
    EXPECT_DOUBLE_EQ(Pacing::lineSeconds(0, 300), 0.6);
}

TEST(ReadingPace, MeasuresOnlyEnoughReading) {
    ReadingPace pace;
    EXPECT_EQ(pace.wordsAMinute(), ReadingPace::average);
    pace.read(10, 5);
    pace.read(9, 5);
    EXPECT_EQ(pace.wordsAMinute(), 238);  // 19 words are too few, whatever their time
    pace.read(1, 5);
    EXPECT_EQ(pace.wordsAMinute(), 100);  // 20 words in 15 s: 80 a minute, raised to 100

    struct Case {
        std::vector<std::pair<std::int64_t, double>> stretches;
        std::int64_t wpm;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A single stretch of 100 words in 20 s gives 300 a minute, and most rows add a second stretch
    // to see whether it alters that. Totals are pooled and rates are not averaged: 150 words in 20
    // s and 150 in 40 s make 300 in a minute, where the mean of the rates would be 337.5. Results
    // stay within 100 and 1200.
    const std::vector<Case> cases{
        {{{100, 20}}, 300},
        {{{100, 2}}, 238},                  // 2 seconds is not above 2
        {{{100, 300}}, 238},                // never recorded
        {{{1000, 30}}, 1200},               // 2000 a minute
        {{{20, 60}}, 100},                  // 20 a minute
        {{{100, 20}, {0, 10}}, 300},        // no words
        {{{100, 20}, {50, nan}}, 300},      // no time
        {{{100, 20}, {50, -10}}, 300},      // recorded, but not counted
        {{{100, 20}, {50, 299.9}}, 100},    // 28 a minute, raised
        {{{150, 20}, {150, 40}}, 300},
        {{{std::int64_t{1} << 62, 20}, {std::int64_t{1} << 62, 20}}, 1200},  // a sum past the integers
        {{{INT64_MAX, 100}, {INT64_MAX, 100}, {100, 20}}, 1200},
    };
    for (const auto& c : cases) {
        ReadingPace p;
        // One accumulator takes the stretches in order, since a later one must not spoil what was
        // already recorded.
        for (auto [w, s] : c.stretches) p.read(w, s);
        EXPECT_EQ(p.wordsAMinute(), c.wpm) << c.stretches.front().first << " words in " << c.stretches.front().second;
    }

    ReadingPace a, b;
    a.read(100, 20);
    b.read(100, 20);
    EXPECT_EQ(a, b);
    b.read(0, 20);  // ignored, so still equal
    EXPECT_EQ(a, b);
    EXPECT_NE(a, ReadingPace());

    EXPECT_DOUBLE_EQ(ReadingPace::seconds(238, 238), 60.0);
    // A speed of 0 is treated as one word a minute, 238 × 60 s, which avoids dividing by zero.
    EXPECT_DOUBLE_EQ(ReadingPace::seconds(238, 0), 14280.0);
}

}  // namespace
}  // namespace nivlet::pacing_test
