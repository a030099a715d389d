/*
 * Turns a date phrase inside a typed search into a half-open interval and takes the phrase out of
 * the text. The parser tries a table that pairs each pattern with a function reading that
 * pattern's groups, and the first pair to yield an interval wins. Months and seasons go through
 * the public period function, while relative words, days and bare years are worked out from the
 * unit of the calendar that holds a given date. The current time is passed in by the caller, so
 * results depend only on the arguments and the calendar.
 */
#include "library/PassageDates.h"

#include <charconv>

#include "platform/ICUPattern.h"
#include "platform/Text.h"

namespace nivlet::PassageDates {

using Unit = GregorianDates::Unit;

const std::array<std::string_view, 12> months = {"january", "february", "march",     "april",   "may",      "june",
                                                 "july",    "august",   "september", "october", "november", "december"};

const std::map<std::string, int, std::less<>>& seasons() {
    // The transparent comparator lets period look up a string_view without building a string.
    // Winter begins in December, so it runs into the following year.
    static const std::map<std::string, int, std::less<>> table = {
        {"spring", 3}, {"summer", 6}, {"autumn", 9}, {"fall", 9}, {"winter", 12}};
    return table;
}

namespace {

using PatternMatch = ICUPattern::Match;

std::optional<std::int32_t> digitsNumber(const std::optional<std::string>& digits) {
    if (!digits) return std::nullopt;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(digits->data(), digits->data() + digits->size(), value);
    // The whole text must be digits that fit 32 bits; a partly read number counts as no number.
    if (error != std::errc() || end != digits->data() + digits->size()) return std::nullopt;
    return value;
}

// The unit holding `date`, from its first instant to the next unit's.
std::optional<DateInterval> unitHolding(Unit unit, Date date, const GregorianDates& calendar) {
    const auto start = calendar.start(unit, date);
    if (!start) return std::nullopt;
    // The end comes from a calendar step, not a fixed length, because months and years differ in
    // length.
    const auto end = calendar.adding(unit, 1, *start);
    if (!end) return std::nullopt;
    return DateInterval{*start, *end};
}

std::optional<DateInterval> monthOrSeason(const PatternMatch& match, Date now, const GregorianDates& calendar) {
    const std::string qualifier = Text::lowercased(match.group(1).value_or(""));
    const std::string word = Text::lowercased(match.group(2).value_or(""));
    // A missing third group becomes an empty year, which tells period to choose the year from the
    // current time.
    return period(word, qualifier, digitsNumber(match.group(3)), now, calendar);
}

std::optional<DateInterval> relative(const PatternMatch& match, Date now, const GregorianDates& calendar) {
    const std::string qualifier = Text::lowercased(match.group(1).value_or(""));
    const std::string word = Text::lowercased(match.group(2).value_or(""));
    const Unit unit = word == "week" ? Unit::week : word == "month" ? Unit::month : Unit::year;
    const auto current = unitHolding(unit, now, calendar);
    if (!current) return std::nullopt;
    if (qualifier == "this") return current;
    if (qualifier == "past") {
        // "Past" is a rolling stretch that ends now, not a calendar unit: on 15 March "past month"
        // starts on 15 February at the same time of day, while "last month" is the whole of
        // February.
        const auto from = calendar.adding(unit, -1, now);
        if (!from) return std::nullopt;
        return DateInterval{*from, now};
    }
    const auto before = calendar.adding(unit, -1, current->start);
    if (!before) return std::nullopt;
    return unitHolding(unit, *before, calendar);
}

std::optional<DateInterval> day(const PatternMatch& match, Date now, const GregorianDates& calendar) {
    if (Text::lowercased(match.group(1).value_or("")) == "today") return unitHolding(Unit::day, now, calendar);
    const auto yesterday = calendar.adding(Unit::day, -1, now);
    if (!yesterday) return std::nullopt;
    return unitHolding(Unit::day, *yesterday, calendar);
}

std::optional<DateInterval> year(const PatternMatch& match, const GregorianDates& calendar) {
    const auto value = digitsNumber(match.group(1));
    if (!value) return std::nullopt;
    const auto first = calendar.date(*value, 1, 1);
    if (!first) return std::nullopt;
    return unitHolding(Unit::year, *first, calendar);
}

std::string monthOrSeasonPattern() {
    std::string words;
    // Seasons go first, so every month after them can take a leading bar without a check.
    for (const auto& [season, month] : seasons()) {
        if (!words.empty()) words += '|';
        words += season;
    }
    for (std::string_view month : months) {
        words += '|';
        words += month;
    }
    // Groups are the qualifier, the word and the optional year, which monthOrSeason reads by
    // number. The closing boundary keeps "in marching" from matching as "in march".
    return "(?i)\\b(in|during|from|last|this)\\s+(" + words + ")(?:\\s+(?:of\\s+)?((?:19|20)\\d{2}))?\\b";
}

// The function reads its pattern's groups by number, so the two must be changed together.
struct DatePattern {
    ICUPattern pattern;
    std::optional<DateInterval> (*interval)(const PatternMatch&, Date, const GregorianDates&);
};

const std::array<DatePattern, 4>& patterns() {
    // Built on first use and kept, so the patterns are compiled once. Order decides between
    // phrases: in "from 2023 or in March" the month is taken, though the year stands earlier.
    static const std::array<DatePattern, 4> table = {
        DatePattern{ICUPattern(monthOrSeasonPattern()), &monthOrSeason},
        DatePattern{ICUPattern("(?i)\\b(last|this|past)\\s+(week|month|year)\\b"), &relative},
        DatePattern{ICUPattern("(?i)\\b(yesterday|today)\\b"), &day},
        DatePattern{ICUPattern("(?i)\\b(?:in|during|from)\\s+((?:19|20)\\d{2})\\b"),
                [](const PatternMatch& match, Date, const GregorianDates& calendar) { return year(match, calendar); }},
    };
    return table;
}

}  // namespace

std::optional<DateInterval> period(std::string_view word, std::string_view qualifier, std::optional<std::int32_t> year,
                                   Date now, const GregorianDates& calendar) {
    int first = 0;
    int span = 1;
    bool isSeason = false;
    if (const auto season = seasons().find(word); season != seasons().end()) {
        first = season->second;
        span = 3;
        isSeason = true;
    } else {
        for (std::size_t i = 0; i < months.size(); ++i)
            if (months[i] == word) first = static_cast<int>(i) + 1;
        if (first == 0) return std::nullopt;
    }
    const auto periodOf = [&](std::int32_t y) -> std::optional<DateInterval> {
        const auto start = calendar.date(y, first, 1);
        if (!start) return std::nullopt;
        const auto end = calendar.adding(Unit::month, span, *start);
        if (!end) return std::nullopt;
        return DateInterval{*start, *end};
    };
    // A winter is named by the year it ends in: "winter 2023" runs from 1 December 2022 to 1 March
    // 2023. With a year given, the qualifier has no effect.
    if (year) return periodOf(isSeason && first == 12 ? *year - 1 : *year);

    const std::int32_t current = calendar.year(now);
    std::optional<DateInterval> chosen;
    // Without a year, the latest period that has already begun is meant. In May 2024 "in March" is
    // March 2024, but "in October" is October 2023.
    for (const std::int32_t y : {current, current - 1}) {
        const auto candidate = periodOf(y);
        if (candidate && candidate->start <= now) {
            chosen = candidate;
            break;
        }
    }
    if (!chosen) return periodOf(current - 1);
    // "Last" steps back a year only while the chosen period is still running: on 15 March 2024
    // "last March" is March 2023, but in May 2024 it is March 2024.
    if (qualifier == "last" && chosen->end > now) return periodOf(calendar.year(chosen->start) - 1);
    return chosen;
}

Parsed parse(std::string_view typed, Date now, const GregorianDates& calendar) {
    // Match positions count the characters ICU reads, so bytes that are no UTF-8 are replaced first.
    std::string valid;
    if (!Text::isValidUTF8(typed)) valid = Text::validUTF8(typed);
    // This view points into either the caller's text or the repaired copy, so that copy must stay
    // alive until the function returns.
    const std::string_view text = valid.empty() ? typed : std::string_view(valid);
    for (const DatePattern& entry : patterns()) {
        std::optional<PatternMatch> match;
        try {
            match = entry.pattern.first(text);
        } catch (const ICUPattern::Unfinished&) {
            continue;
        }
        if (!match) continue;
        const auto interval = entry.interval(*match, now, calendar);
        // A phrase that gives no interval stays in the text, and the next pattern gets its turn.
        if (!interval) continue;
        // The space keeps the words on both sides apart when the phrase touched punctuation only.
        std::string blanked(text.substr(0, match->start));
        blanked += ' ';
        blanked += text.substr(match->end);
        return Parsed{std::move(blanked), interval, match->text()};
    }
    return Parsed{std::string(text), std::nullopt, std::nullopt};
}

}  // namespace nivlet::PassageDates
