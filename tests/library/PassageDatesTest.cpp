/*
 * Checks how date phrases inside a text become date intervals, with the clock, time zone and first
 * weekday pinned so that the results do not depend on the day of the run. A Setting picks the
 * calendar and the clock; parsed runs PassageDates::parse and renders its answer as one string,
 * and expected picks the matching string from the row, so a failure shows both sides as readable
 * dates. localDate and civil convert in opposite directions with the same fixed offset. The last
 * test leaves the table to check the remaining text, damaged bytes and a zone with summer time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "library/PassageDates.h"
#include "library/PassageQuery.h"

namespace nivlet::passage_dates_test {
namespace {

// A pinned setting: a time zone with a fixed offset (so expected dates are plain arithmetic),
// the first day of the week and the clock, at noon local time.
struct Setting {
    const char* zone;
    int offsetHours;
    int firstWeekday;  // 1 Sunday, 2 Monday
    bool december;     // now = 15 December 2026, else 10 March 2026 (both Tuesdays)
};

// The instant at which clocks offsetHours ahead of UTC show the given hour, hence the subtraction:
// noon on 15 December at offset 9 gives 12 - 9 = 3, so 03:00 UTC, while midnight gives 15:00 UTC
// on the day before.
Date localDate(int offsetHours, int y, unsigned m, unsigned d, int hour = 0) {
    using namespace std::chrono;
    const auto days = sys_days(year(y) / month(m) / day(d)).time_since_epoch().count();
    return dateFromUnix(static_cast<double>(days) * 86400.0 + (hour - offsetHours) * 3600.0);
}

// Undoes localDate by adding the offset back before splitting the seconds into a day and a time of
// day. The cast drops fractions of a second.
std::string civil(int offsetHours, Date date) {
    using namespace std::chrono;
    const auto seconds = static_cast<long long>(unixFromDate(date)) + offsetHours * 3600LL;
    // Integer division rounds towards zero, so instants before 1970 are shifted first to round
    // down: -1 gives -86400 / 86400 = -1, the last day of 1969, and rest becomes 86399 instead of
    // a negative time.
    const sys_days dayPoint{days(seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400)};
    const year_month_day ymd(dayPoint);
    const long long rest = seconds - dayPoint.time_since_epoch().count() * 86400LL;
    char out[40];
    std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    std::string text = out;
    // Midnight is not printed, so bounds on whole days read as plain dates, while "past week",
    // which counts back from noon, shows 12:00 at both ends.
    if (rest != 0) {
        std::snprintf(out, sizeof out, " %02lld:%02lld", rest / 3600, rest / 60 % 60);
        text += out;
    }
    return text;
}

// What the text's date phrase becomes: "words: start..end", or "none".
std::string parsed(const Setting& s, const std::string& text) {
    const GregorianDates calendar(Calendar{"en_US", s.zone}, s.firstWeekday);
    const Date now = s.december ? localDate(s.offsetHours, 2026, 12, 15, 12) : localDate(s.offsetHours, 2026, 3, 10, 12);
    const auto out = PassageDates::parse(text, now, calendar);
    // A text without a usable phrase must come back unchanged and without words. That is checked
    // here because the returned "none" alone would not show a difference.
    if (!out.interval) {
        EXPECT_EQ(out.text, text);
        EXPECT_FALSE(out.words);
        return "none";
    }
    return *out.words + ": " + civil(s.offsetHours, out.interval->start) + ".." + civil(s.offsetHours, out.interval->end);
}

struct Row {
    const char* text;
    // Expected with now in December and in March; a week row gives "Sunday-first | Monday-first".
    const char* december;
    const char* march;
};

// Without a year, "in" picks the latest such month that has begun, the current one included: on 10
// March 2026 "in April" means April 2025. "last March" on that day skips the running month and
// gives 2025. Winter belongs to the year in which it ends, so "in winter 2024" starts in December
// 2023. An end such as 2026-04-01 is the start of the next period, not the last day covered.
const Row rows[] = {
    {"essays in March", "in March: 2026-03-01..2026-04-01", "in March: 2026-03-01..2026-04-01"},
    {"in December", "in December: 2026-12-01..2027-01-01", "in December: 2025-12-01..2026-01-01"},
    {"last December", "last December: 2025-12-01..2026-01-01", "last December: 2025-12-01..2026-01-01"},
    {"last March", "last March: 2026-03-01..2026-04-01", "last March: 2025-03-01..2025-04-01"},
    {"this March", "this March: 2026-03-01..2026-04-01", "this March: 2026-03-01..2026-04-01"},
    {"in April", "in April: 2026-04-01..2026-05-01", "in April: 2025-04-01..2025-05-01"},
    {"in march of 2024", "in march of 2024: 2024-03-01..2024-04-01", "in march of 2024: 2024-03-01..2024-04-01"},
    {"last March 2024", "last March 2024: 2024-03-01..2024-04-01", "last March 2024: 2024-03-01..2024-04-01"},
    {"during autumn 2023", "during autumn 2023: 2023-09-01..2023-12-01", "during autumn 2023: 2023-09-01..2023-12-01"},
    {"from fall 2023", "from fall 2023: 2023-09-01..2023-12-01", "from fall 2023: 2023-09-01..2023-12-01"},
    {"in winter 2024", "in winter 2024: 2023-12-01..2024-03-01", "in winter 2024: 2023-12-01..2024-03-01"},
    {"in winter", "in winter: 2026-12-01..2027-03-01", "in winter: 2025-12-01..2026-03-01"},
    {"last winter", "last winter: 2025-12-01..2026-03-01", "last winter: 2025-12-01..2026-03-01"},
    {"this summer", "this summer: 2026-06-01..2026-09-01", "this summer: 2025-06-01..2025-09-01"},
    {"this week", "this week: 2026-12-13..2026-12-20 | this week: 2026-12-14..2026-12-21",
     "this week: 2026-03-08..2026-03-15 | this week: 2026-03-09..2026-03-16"},
    {"last week", "last week: 2026-12-06..2026-12-13 | last week: 2026-12-07..2026-12-14",
     "last week: 2026-03-01..2026-03-08 | last week: 2026-03-02..2026-03-09"},
    {"past week", "past week: 2026-12-08 12:00..2026-12-15 12:00", "past week: 2026-03-03 12:00..2026-03-10 12:00"},
    {"this month", "this month: 2026-12-01..2027-01-01", "this month: 2026-03-01..2026-04-01"},
    {"last month", "last month: 2026-11-01..2026-12-01", "last month: 2026-02-01..2026-03-01"},
    {"past month", "past month: 2026-11-15 12:00..2026-12-15 12:00", "past month: 2026-02-10 12:00..2026-03-10 12:00"},
    {"this year", "this year: 2026-01-01..2027-01-01", "this year: 2026-01-01..2027-01-01"},
    {"last year", "last year: 2025-01-01..2026-01-01", "last year: 2025-01-01..2026-01-01"},
    {"yesterday", "yesterday: 2026-12-14..2026-12-15", "yesterday: 2026-03-09..2026-03-10"},
    {"today", "today: 2026-12-15..2026-12-16", "today: 2026-03-10..2026-03-11"},
    {"in 2023", "in 2023: 2023-01-01..2024-01-01", "in 2023: 2023-01-01..2024-01-01"},
    {"last week in March", "in March: 2026-03-01..2026-04-01", "in March: 2026-03-01..2026-04-01"},
    {"IN MARCH", "IN MARCH: 2026-03-01..2026-04-01", "IN MARCH: 2026-03-01..2026-04-01"},
    {"in 1899", "none", "none"},
    {"in 2100", "none", "none"},
    {"2023", "none", "none"},
    {"past March", "none", "none"},
    {"March", "none", "none"},
    {"in Marching", "none", "none"},
};

// Neither zone changes its clocks during the year, which the single offsetHours relies on. The
// entries combine both zones, both first weekdays and both clocks.
const Setting settings[] = {
    {"UTC", 0, 1, true},         {"UTC", 0, 2, true},         {"UTC", 0, 1, false},         {"UTC", 0, 2, false},
    {"Asia/Tokyo", 9, 1, true},  {"Asia/Tokyo", 9, 2, true},  {"Asia/Tokyo", 9, 1, false},  {"Asia/Tokyo", 9, 2, false},
};

// Cuts a two-part week row at " | ", three characters long, hence bar + 3. A row without the bar
// must hold for both first weekdays.
std::string expected(const Row& row, const Setting& s) {
    const std::string both = s.december ? row.december : row.march;
    const auto bar = both.find(" | ");
    if (bar == std::string::npos) return both;
    return s.firstWeekday == 1 ? both.substr(0, bar) : both.substr(bar + 3);
}

TEST(PassageDatesTest, EveryPhraseAtBothClocksInBothZonesWithBothFirstWeekdays) {
    for (const Setting& s : settings)
        for (const Row& row : rows)
            EXPECT_EQ(parsed(s, row.text), expected(row, s))
                << row.text << " in " << s.zone << ", first weekday " << s.firstWeekday
                << (s.december ? ", December" : ", March");
}

TEST(PassageDatesTest, BlanksOnlyThePhraseAndKeepsWhatStoodAroundIt) {
    const GregorianDates calendar(Calendar{"en_GB", "Europe/London"}, 2);
    // London is level with UTC in December, so offset 0 gives local noon.
    const Date now = localDate(0, 2026, 12, 15, 12);
    // Two blanks remain: the one that stood before the phrase and the one that replaces it.
    EXPECT_EQ(PassageDates::parse("essays in March", now, calendar).text, "essays  ");
    EXPECT_EQ(PassageDates::parse("last week in March", now, calendar).text, "last week  ");
    // Bytes that are no UTF-8 before the phrase are replaced, and the phrase is still found.
    const auto damaged = PassageDates::parse("tides \xD0\xD0 in March", now, calendar);
    // Neither 0xD0 is followed by the continuation byte it calls for, so each one becomes its own
    // U+FFFD.
    EXPECT_EQ(damaged.text, "tides \uFFFD\uFFFD  ");
    EXPECT_EQ(damaged.words, "in March");
    // London keeps summer time from late March: April begins at 23:00 UTC on 31 March, and
    // March's interval ends exactly there, where April's begins.
    const auto march = PassageDates::parse("in March", now, calendar).interval;
    const auto april = PassageDates::parse("in April", now, calendar).interval;
    // Stops the test here if either phrase was missed, since the next lines dereference both
    // intervals.
    ASSERT_TRUE(march && april);
    EXPECT_EQ(march->end, april->start);
    // Offset 0 prints UTC; London is an hour ahead by then, so this is local midnight on 1 April.
    EXPECT_EQ(civil(0, march->end), "2026-03-31 23:00");
}

}  // namespace
}  // namespace nivlet::passage_dates_test
