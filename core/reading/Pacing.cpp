/*
 * Turns a word's text into its pivot character and its time on screen. pauseFactor rates one token
 * by its length, content and ending, normalizedFactors rescales a list of them around 1, and delay
 * combines one factor with the chosen speed and the slow start after a resume. Nothing is stored
 * between calls, so the caller keeps the count of words since the resume.
 */
#include "reading/Pacing.h"

#include <algorithm>
#include <cctype>
#include <numeric>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "platform/Text.h"

namespace nivlet::Pacing {

namespace {

bool isAlphanumericScalar(UChar32 c) {
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// Goes by the numeric type, not the digit class, so "½" and "Ⅷ" count as well as "8".
bool isNumericScalar(UChar32 c) { return u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE; }

// Whether any scalar of text[from, to) passes `test`.
template <class Test>
bool anyScalar(std::string_view text, std::size_t from, std::size_t to, Test test) {
    auto at = static_cast<std::int32_t>(from);
    while (at < static_cast<std::int32_t>(to)) {
        UChar32 c = 0;
        U8_NEXT(text.data(), at, static_cast<std::int32_t>(to), c);
        // An ill-formed sequence yields a negative c and is passed over; the macro has already
        // moved `at`, so the loop still ends.
        if (c >= 0 && test(c)) return true;
    }
    return false;
}

// The characters (as boundaries) and, for each, whether it holds an alphanumeric scalar.
std::vector<bool> alphanumericCharacters(std::string_view word, const std::vector<std::size_t>& bounds) {
    std::vector<bool> out;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i)
        out.push_back(anyScalar(word, bounds[i], bounds[i + 1], isAlphanumericScalar));
    return out;
}

// The rank counts from 1 and, for a word with letters, never exceeds their number, so orpIndex
// finds that letter.
std::int64_t pivotRank(std::int64_t letters) {
    if (letters <= 1) return 1;
    if (letters <= 5) return 2;
    if (letters <= 9) return 3;
    if (letters <= 13) return 4;
    return 5;
}

bool isClosing(char32_t c) { return c == '"' || c == '\'' || c == U'\u201D' || c == U'\u2019' || c == ')' || c == ']'; }

// The last scalar before the trailing run of closing quotes and brackets; -1 when there is none.
UChar32 lastBeforeClosers(std::string_view text) {
    auto at = static_cast<std::int32_t>(text.size());
    while (at > 0) {
        UChar32 c = 0;
        U8_PREV(text.data(), 0, at, c);
        if (c < 0 || !isClosing(static_cast<char32_t>(c))) return c;
    }
    // Reached for empty text or nothing but closers; -1 equals no punctuation mark, so endsClause
    // and endsFrame are false.
    return -1;
}

}  // namespace

std::int64_t letterCount(std::string_view word) {
    // An ASCII letter or digit is a character by itself, so bytes can be counted without finding
    // grapheme boundaries.
    if (Text::isASCII(word))
        return std::count_if(word.begin(), word.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
    const auto flags = alphanumericCharacters(word, Text::graphemeBoundaries(word));
    return std::count(flags.begin(), flags.end(), true);
}

// For "(reading)" the seven letters give rank 3, and the third letter, "a", is character 3 because
// the bracket counts in the index.
std::int64_t orpIndex(std::string_view word) {
    const auto flags = alphanumericCharacters(word, Text::graphemeBoundaries(word));
    const std::int64_t k = pivotRank(std::count(flags.begin(), flags.end(), true));
    std::int64_t seen = 0;
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i] && ++seen == k) return static_cast<std::int64_t>(i);
    return 0;
}

Split splitAtOrp(std::string_view word) {
    // An empty word has no character for bounds[pivot + 1] to close.
    if (word.empty()) return {};
    const auto bounds = Text::graphemeBoundaries(word);
    const auto pivot = static_cast<std::size_t>(orpIndex(word));
    return {std::string(word.substr(0, bounds[pivot])),
            std::string(word.substr(bounds[pivot], bounds[pivot + 1] - bounds[pivot])),
            std::string(word.substr(bounds[pivot + 1]))};
}

double pauseFactor(const ReadingPlan::Token& token) {
    if (token.kind == ReadingPlan::Token::Kind::card) return 0;
    const std::int64_t letters = letterCount(token.text);
    // Growth starts at the ninth letter with 1.06 and stops at 1.36 from the fourteenth.
    double factor = letters < 9 ? 1.0 : std::min(1.0 + 0.06 * static_cast<double>(letters - 8), 1.36);
    if (hasNumeric(token.text)) factor *= 1.3;
    if (token.marks.contains(Marks::code)) factor *= 1.3;
    if (token.marks.contains(Marks::strong)) factor *= 1.15;
    // Only the strongest ending counts, while the other factors multiply: a strong 12-letter word
    // with a comma gets 1.24 × 1.15 × 1.5 = 2.139.
    if (token.endsBlock)
        factor *= 2.5;
    else if (token.endsSentence)
        factor *= 2.0;
    else if (endsClause(token.text))
        factor *= 1.5;
    return factor;
}

std::vector<double> normalizedFactors(std::span<const ReadingPlan::Token> tokens) {
    std::vector<double> factors;
    factors.reserve(tokens.size());
    double sum = 0;
    std::int64_t counted = 0;
    for (const auto& token : tokens) {
        factors.push_back(pauseFactor(token));
        // Cards stay at 0 and out of the mean: 1, 2, 0 becomes 0.67, 1.33, 0.
        if (factors.back() > 0) sum += factors.back(), ++counted;
    }
    if (counted == 0) return factors;
    const double mean = sum / static_cast<double>(counted);
    for (double& f : factors) f /= mean;
    return factors;
}

double rampSpeed(std::int64_t wordsSinceResume) {
    const std::int64_t n = std::max<std::int64_t>(wordsSinceResume, 0);
    return n < rampWords ? 0.6 + 0.08 * static_cast<double>(n) : 1.0;
}

double delay(double factor, std::int64_t wpm, std::int64_t wordsSinceResume) {
    // At 300 words a minute a factor of 1 holds 0.2 s, or 0.2 / 0.6 = 0.33 s for the first word.
    return factor * (60.0 / static_cast<double>(wpm)) / rampSpeed(wordsSinceResume);
}

std::int64_t stepped(std::int64_t wpm, std::int64_t direction) {
    // A speed between steps goes to the nearest step on that side: 310 moves up to 325 or down to
    // 300, while 300 moves to 325 or 275. A direction of 0 counts as down.
    const std::int64_t next = direction > 0 ? (wpm / wpmStep) * wpmStep + wpmStep
                                            : ((wpm + wpmStep - 1) / wpmStep) * wpmStep - wpmStep;
    return std::clamp(next, wpmLowest, wpmHighest);
}

double lineSeconds(std::int64_t glyphs, std::int64_t wpm) {
    return std::max(static_cast<double>(glyphs) / 6.0 * 60.0 / static_cast<double>(wpm), 0.6);
}

bool hasNumeric(std::string_view text) { return anyScalar(text, 0, text.size(), isNumericScalar); }

bool startsNumeric(std::string_view text) {
    const UChar32 c = Text::firstScalar(text);
    return c >= 0 && isNumericScalar(c);
}

bool endsClause(std::string_view text) {
    const UChar32 c = lastBeforeClosers(text);
    return c == ',' || c == ';' || c == ':';
}

bool endsFrame(std::string_view text) {
    const UChar32 c = lastBeforeClosers(text);
    return c == ',' || c == ';' || c == ':' || c == '.' || c == '!' || c == '?' || c == U'\u2026';
}

}  // namespace nivlet::Pacing
