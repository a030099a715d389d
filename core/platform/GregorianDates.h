#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/Calendar.h"
#include "platform/Date.h"

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace nivlet {

// Calendar arithmetic on the Gregorian calendar of a reader's locale and time zone, with the
// first day of the week the reader chose: years, dates from their parts, adding whole units and
// the start of the unit that holds a date. Every operation works on its own copy of the
// calendar, so one value may be used from any thread.
class GregorianDates {
public:
    enum class Unit { day, week, month, year };

    // `firstWeekday` is 1 for Sunday to 7 for Saturday; 0 keeps the locale's. Throws
    // std::runtime_error when ICU has no calendar for the locale.
    explicit GregorianDates(const Calendar& calendar, int firstWeekday = 0);
    ~GregorianDates();
    GregorianDates(const GregorianDates&) = delete;
    GregorianDates& operator=(const GregorianDates&) = delete;

    // The year of `date` in the calendar's time zone.
    std::int32_t year(Date date) const;
    // 00:00 of that day (month 1 to 12); absent when ICU cannot form it.
    std::optional<Date> date(std::int32_t year, std::int32_t month, std::int32_t day) const;
    // `date` moved by `amount` units (negative goes back), without wrapping.
    std::optional<Date> adding(Unit unit, std::int32_t amount, Date date) const;
    // The first instant of the day, week, month or year that holds `date`.
    std::optional<Date> start(Unit unit, Date date) const;

private:
    std::unique_ptr<icu::Calendar> prototype_;
};

}  // namespace nivlet
