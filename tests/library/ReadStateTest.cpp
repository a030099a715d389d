/*
 * Turns reading dates and section records into a state, a date and a short line for the reader,
 * with no database involved. DocumentRead picks the state from a document's own dates, while
 * ReadRule works from the sections that overlap a range of tokens. Both answer with ReadState,
 * whose text depends on locale, time zone and year. The cases are tables with pinned dates and
 * calendars, so results do not hang on the machine's clock or settings.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "library/DocumentRead.h"
#include "library/ReadState.h"

namespace nivlet::read_state_test {
namespace {

// Pinned: 2026-03-04 12:00 UTC, and the calendars of two locales in two time zones.
constexpr Date reference = 794318400;
constexpr Date lateOnMarch4 = 794359800;  // 23:30 UTC: already March 5 in Tokyo
constexpr Date newYearsEve = 788916600;   // 2025-12-31 23:30 UTC
constexpr Date newYearsDay = 788920200;   // 2026-01-01 00:30 UTC
// Winter offsets hold at all the dates above: New York is five hours behind UTC, London level with
// it and Tokyo nine hours ahead. So lateOnMarch4 is 18:30 on March 4 in New York and 08:30 on
// March 5 in Tokyo.
const Calendar us{"en_US", "America/New_York"}, gb{"en_GB", "Europe/London"}, tokyo{"en_GB", "Asia/Tokyo"};

TEST(ReadStateTest, RawValuesAndTitles) {
    EXPECT_EQ(ReadState::allCases().size(), 6u);
    EXPECT_EQ(ReadState::fromRawValue("skimmed"), ReadState(ReadState::skimmed));
    // Raw values match exactly: a capital letter or a leading space gives no state, not the
    // nearest one.
    EXPECT_EQ(ReadState::fromRawValue("Read"), std::nullopt);
    EXPECT_EQ(ReadState::fromRawValue(" read"), std::nullopt);
    EXPECT_EQ(ReadState(ReadState::imported).title(), "Imported");
    EXPECT_EQ(ReadState(ReadState::read).rawValue(), "read");
}

TEST(ReadStateTest, ShortDatesFollowTheLocaleTimeZoneAndYear) {
    struct Case {
        Date date, relativeTo;
        Calendar calendar;
        std::string shown;
    };
    // The year appears when the two dates fall in different years of the calendar's own time zone.
    // newYearsDay is 00:30 on January 1 in London but 19:30 on December 31, 2025 in New York.
    const std::vector<Case> cases{
        {reference, reference, us, "Mar 4"},
        {reference, reference, gb, "4 Mar"},
        {lateOnMarch4, reference, us, "Mar 4"},
        {lateOnMarch4, reference, tokyo, "5 Mar"},
        // A day apart across New Year: the year is shown in London, not in New York, where both are 2025.
        {newYearsEve, newYearsDay, gb, "31 Dec 2025"},
        {newYearsEve, newYearsDay, us, "Dec 31"},
        {newYearsEve, reference, us, "Dec 31, 2025"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadState::shortDate(c.date, c.relativeTo, c.calendar), c.shown) << c.calendar.locale << " "
                                                                                    << c.calendar.timeZone;
    }
    // Without a date the line is the bare title, with no space left at its end.
    EXPECT_EQ(ReadState(ReadState::opened).line(std::nullopt, reference, us), "Opened");
    EXPECT_EQ(ReadState(ReadState::opened).line(reference, reference, gb), "Opened 4 Mar");
}

using Dates = std::vector<std::pair<std::optional<Date> DocumentRead::*, Date>>;

// Takes pointers to members, so a case lists just the dates it needs and the other fields stay
// empty. For example, {{openedAt, 2}} gives a document opened at 2 and nothing else.
DocumentRead dated(const Dates& dates) {
    DocumentRead out;
    for (const auto& [field, date] : dates) out.*field = date;
    return out;
}

TEST(ReadStateTest, ADocumentsStateDateAndReadingLine) {
    const Date day = 86400;
    const auto importedAt = &DocumentRead::importedAt, savedAt = &DocumentRead::savedAt;
    const auto openedAt = &DocumentRead::openedAt, skimmedAt = &DocumentRead::skimmedAt;
    const auto readAt = &DocumentRead::readAt, lastAt = &DocumentRead::lastAt;
    struct Case {
        DocumentRead read;
        ReadState state;
        std::optional<Date> date;
        // Progress text such as "3 of 7". It is added while the line reads "Not yet" and dropped
        // once the document is skimmed or read.
        std::optional<std::string> through;
        std::string line;  // in en_US, New York
    };
    // Of the dates present, the furthest stage sets the state and supplies its date: read before
    // skimmed, skimmed before opened, opened before imported. A lastAt alone leaves the document
    // unread. Imported, saved and opened documents all still show "Not yet", since none of these
    // means that any text was read.
    const std::vector<Case> cases{
        {dated({}), ReadState::unread, std::nullopt, std::nullopt, "Not yet"},
        {dated({}), ReadState::unread, std::nullopt, "3 of 7", "Not yet · 3 of 7 through"},
        {dated({{lastAt, reference}}), ReadState::unread, std::nullopt, std::nullopt, "Not yet"},
        {dated({{importedAt, reference - 9 * day}}), ReadState::imported, reference - 9 * day, "40%",
         "Not yet · 40% through"},
        {dated({{savedAt, reference}}), ReadState::saved, reference, std::nullopt, "Not yet"},
        {dated({{importedAt, 1}, {openedAt, 2}}), ReadState::opened, 2, std::nullopt, "Not yet"},
        {dated({{openedAt, 2}, {skimmedAt, reference - day}}), ReadState::skimmed, reference - day, "40%",
         "Skimmed Mar 3"},
        {dated({{importedAt, 1}, {openedAt, 2}, {readAt, reference}}), ReadState::read, reference, "40%", "Mar 4"},
        {dated({{readAt, newYearsEve}}), ReadState::read, newYearsEve, std::nullopt, "Dec 31, 2025"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.read.state(), c.state) << c.line;
        EXPECT_EQ(c.read.date(), c.date) << c.line;
        EXPECT_EQ(c.read.readLine(c.through, reference, us), c.line);
    }
}

TEST(ReadStateTest, EstimatesAndTheReadRule) {
    // The second argument acts as a rate per minute: 300 at 200 a minute is 1.5 minutes, or 90
    // seconds. A rate of zero or less gives 0 instead of a division by zero or a negative time.
    EXPECT_EQ(ReadRule::estimatedSeconds(300, 0), 0);
    EXPECT_EQ(ReadRule::estimatedSeconds(300, -5), 0);
    EXPECT_EQ(ReadRule::estimatedSeconds(300, 200), 90);
    struct Case {
        double focused, estimated;
        bool reached;
    };
    // Focus has to reach half the estimate, so 45 of 90 counts and 44.9 does not. With an estimate
    // of zero or less any positive focus is enough, but no focus at all never counts, even though
    // 0 is half of 0.
    for (const auto& c : std::vector<Case>{{45, 90, true}, {44.9, 90, false}, {0.1, 0, true}, {0.1, -3, true},
                                           {0, 0, false}, {0, 90, false}}) {
        EXPECT_EQ(ReadRule::reached(c.focused, c.estimated), c.reached) << c.focused << " of " << c.estimated;
    }
}

// Leaves focus and estimate at 0, so the range tests rest on the dates alone. Passed and read come
// last and may be left out, which makes a section that was merely opened.
SectionRead section(std::int64_t lower, std::int64_t upper, Date opened, std::optional<Date> passed = std::nullopt,
                    std::optional<Date> read = std::nullopt) {
    return SectionRead{{lower, upper}, opened, 0, 0, passed, read, false};
}

TEST(ReadStateTest, TheStateOfARangeOfTokens) {
    using State = std::optional<std::pair<ReadState, Date>>;
    auto is = [](ReadState::Value state, Date date) { return State(std::pair{ReadState(state), date}); };
    struct Case {
        const char* what;
        // The upper bound is exclusive: {10, 20} and a section {0, 10} share no token, so touching
        // ranges do not overlap.
        IndexSpan range;
        std::vector<SectionRead> sections;
        State state;
    };
    // A range is read when read sections cover at least half of it. Section {50, 200} shares 50 of
    // the 100 tokens and is enough; {51, 200} shares 49 and gives skimmed. Separate sections add
    // up, so 25 + 25 also makes read, dated by the later of the two. For a skimmed range the
    // passed date goes before a read date, hence 4 and not 7 in the mixed case.
    const std::vector<Case> cases{
        {"no sections", {0, 100}, {}, std::nullopt},
        {"an empty range", {5, 5}, {section(0, 10, 1, 2, 3)}, std::nullopt},
        {"touching at the bound only", {10, 20}, {section(0, 10, 1, 2, 3)}, std::nullopt},
        {"read over half", {0, 100}, {section(50, 200, 1, std::nullopt, 7)}, is(ReadState::read, 7)},
        {"read under half, dated by the read date", {0, 100}, {section(51, 200, 1, std::nullopt, 7)},
         is(ReadState::skimmed, 7)},
        {"read under half beside a passed one", {0, 100},
         {section(0, 20, 1, 4), section(51, 200, 1, std::nullopt, 7)}, is(ReadState::skimmed, 4)},
        {"two read halves, latest read date", {0, 100},
         {section(0, 25, 1, std::nullopt, 9), section(75, 100, 1, std::nullopt, 8)}, is(ReadState::read, 9)},
        {"only opened, latest opening", {0, 100}, {section(0, 10, 3), section(10, 30, 6)}, is(ReadState::opened, 6)},
        {"an empty section is no overlap", {0, 100}, {section(5, 5, 3, 4, 5)}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadRule::state(c.range, c.sections), c.state) << c.what;

    // The first section is read, the second was only passed.
    const std::vector<SectionRead> reads{section(0, 10, 1, std::nullopt, 2), section(10, 20, 1, 3)};
    // No ranges means not read, so an empty list cannot pass for a finished one.
    EXPECT_FALSE(ReadRule::allRead({}, reads));
    EXPECT_FALSE(ReadRule::allRead({}, {section(0, 10, 1, std::nullopt, 2)}));
    EXPECT_TRUE(ReadRule::allRead({{0, 10}}, reads));
    // Being passed is not enough: {10, 20} has a section, but no read date.
    EXPECT_FALSE(ReadRule::allRead({{0, 10}, {10, 20}}, reads));
    // A range that no section touches counts as unread.
    EXPECT_FALSE(ReadRule::allRead({{0, 10}, {30, 40}}, reads));
}

TEST(ReadStateTest, HugeStoredRangesDoNotOverflow) {
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    // The length of {small, big} is 2^64 - 1, which does not fit in a signed 64-bit integer. A
    // plain upper minus lower would overflow, so the overlap has to be measured in another way and
    // still come out as full cover.
    const std::int64_t small = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(ReadRule::state({small, big}, {section(small, big, 1, std::nullopt, 2)}),
              (std::optional<std::pair<ReadState, Date>>(std::pair{ReadState(ReadState::read), 2.0})));
}

}  // namespace
}  // namespace nivlet::read_state_test
