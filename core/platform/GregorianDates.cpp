/*
 * Calendar arithmetic done by ICU on a private clone of one prepared calendar. The constructor
 * builds that prototype from the reader's locale, time zone and first weekday, and the methods
 * shown only clone it afterwards. Each operation loads its clone with a date or with parts,
 * changes fields, and reads the result back as a Date. ICU calls given a failed status do nothing,
 * so one check after several calls covers them all.
 */
#include "platform/GregorianDates.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <stdexcept>

#include "platform/Text.h"

namespace nivlet {

namespace {

Date fromICU(UDate date) { return dateFromUnix(date / 1000.0); }

UCalendarDateFields fieldOf(GregorianDates::Unit unit) {
    switch (unit) {
        case GregorianDates::Unit::day: return UCAL_DATE;
        case GregorianDates::Unit::week: return UCAL_WEEK_OF_YEAR;
        case GregorianDates::Unit::month: return UCAL_MONTH;
        case GregorianDates::Unit::year: return UCAL_YEAR;
    }
    return UCAL_DATE;
}

// ICU recomputes pending field changes only here, so a combination it cannot resolve shows up as a
// failure of this read.
std::optional<Date> timeOf(icu::Calendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    const UDate time = calendar.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return fromICU(time);
}

}  // namespace

GregorianDates::GregorianDates(const Calendar& calendar, int firstWeekday) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the time zone, which must not be deleted here.
    auto gregorian = std::make_unique<icu::GregorianCalendar>(
        icu::TimeZone::createTimeZone(Text::toUTF16(calendar.timeZone)), icu::Locale(calendar.locale.c_str()), status);
    if (U_FAILURE(status)) throw std::runtime_error("no calendar for " + calendar.locale);
    if (firstWeekday >= 1 && firstWeekday <= 7) gregorian->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(firstWeekday));
    prototype_ = std::move(gregorian);
}

GregorianDates::~GregorianDates() = default;

std::int32_t GregorianDates::year(Date date) const {
    std::unique_ptr<icu::Calendar> calendar(prototype_->clone());
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(icuDate(date), status);
    const std::int32_t year = calendar->get(UCAL_EXTENDED_YEAR, status);
    if (U_FAILURE(status)) throw std::runtime_error("no year for a date");
    return year;
}

std::optional<Date> GregorianDates::date(std::int32_t year, std::int32_t month, std::int32_t day) const {
    std::unique_ptr<icu::Calendar> calendar(prototype_->clone());
    // A clone carries the prototype's time; without clearing, its hour and minute would leak into
    // the result.
    calendar->clear();
    calendar->set(UCAL_EXTENDED_YEAR, year);
    // ICU counts months from 0, so March (3) is set as 2.
    calendar->set(UCAL_MONTH, month - 1);
    calendar->set(UCAL_DATE, day);
    return timeOf(*calendar);
}

std::optional<Date> GregorianDates::adding(Unit unit, std::int32_t amount, Date date) const {
    std::unique_ptr<icu::Calendar> calendar(prototype_->clone());
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(icuDate(date), status);
    // Adding to a month or year pins the day to the target's length: 31 January 2024 plus one
    // month gives 29 February.
    calendar->add(fieldOf(unit), amount, status);
    if (U_FAILURE(status)) return std::nullopt;
    return timeOf(*calendar);
}

std::optional<Date> GregorianDates::start(Unit unit, Date date) const {
    std::unique_ptr<icu::Calendar> calendar(prototype_->clone());
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(icuDate(date), status);
    if (U_FAILURE(status)) return std::nullopt;
    if (unit == Unit::week) {
        // Back to the reader's first weekday, then to the start of that day.
        const std::int32_t weekday = calendar->get(UCAL_DAY_OF_WEEK, status);
        // With Monday (2) first, a Sunday (1) gives (1 - 2 + 7) % 7 = 6 days back, and a Monday
        // gives 0.
        const std::int32_t back = (weekday - calendar->getFirstDayOfWeek(status) + 7) % 7;
        calendar->add(UCAL_DATE, -back, status);
        if (U_FAILURE(status)) return std::nullopt;
    } else if (unit == Unit::month) {
        calendar->set(UCAL_DATE, 1);
    } else if (unit == Unit::year) {
        // ICU resolves conflicting fields by the latest one set, so this day of the year overrides
        // the old month and day.
        calendar->set(UCAL_DAY_OF_YEAR, 1);
    }
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    return timeOf(*calendar);
}

}  // namespace nivlet
