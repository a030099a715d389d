#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reading/ReadingPlan.h"

namespace nivlet::Pacing {

// The timing rules of the word-at-a-time reader. Words are counted in characters (extended
// grapheme clusters). Every function is pure and may run on any thread.

inline constexpr double focalPoint = 0.4;  // where the display puts the pivot letter, as a share of its width
inline constexpr std::int64_t rampWords = 5;  // words after a start or resume shown slower
inline constexpr std::int64_t wpmLowest = 150;  // the speeds a reader can choose, words a minute
inline constexpr std::int64_t wpmHighest = 900;
inline constexpr std::int64_t wpmStep = 25;

struct Split {
    std::string before;
    std::string pivot;
    std::string after;
    bool operator==(const Split&) const = default;
};

// Characters holding a letter, mark or number; punctuation, quotes, dashes and symbols do not count.
std::int64_t letterCount(std::string_view word);
// The character index (over all characters) of the pivot letter; 0 when the word has no letter.
std::int64_t orpIndex(std::string_view word);
Split splitAtOrp(std::string_view word);

// The raw hold factor of a token: 0 for a card; longer for long words, numbers, code and strong
// text and at clause, sentence and block ends.
double pauseFactor(const ReadingPlan::Token& token);
// The factors divided by the mean of those above 0, so the average word holds the base time.
std::vector<double> normalizedFactors(std::span<const ReadingPlan::Token> tokens);
// The speed multiplier of the n-th word (0-based) since a start or resume; a negative count is the first word.
double rampSpeed(std::int64_t wordsSinceResume);
// Seconds to hold a word; `wpm` is one of the chosen speeds.
double delay(double factor, std::int64_t wpm, std::int64_t wordsSinceResume);
// The next chosen speed up (direction above 0) or down, within the speeds a reader can choose.
std::int64_t stepped(std::int64_t wpm, std::int64_t direction);
// Seconds to hold a line of `glyphs` characters (six to a word), at least 0.6.
double lineSeconds(std::int64_t glyphs, std::int64_t wpm);

// ---- Tests on a word's text that the frames share ----

// Whether any character is numeric (digits, fractions, numerals).
bool hasNumeric(std::string_view text);
// Whether the first scalar of the text is numeric.
bool startsNumeric(std::string_view text);
// A comma, semicolon or colon at the end, followed by nothing but closing quotes and brackets.
bool endsClause(std::string_view text);
// The same with a full stop, exclamation or question mark or an ellipsis too.
bool endsFrame(std::string_view text);

}  // namespace nivlet::Pacing
