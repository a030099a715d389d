#include "platform/Calendar.h"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <tuple>

#include "platform/Text.h"

namespace nivlet {

namespace {

std::unique_ptr<icu::Calendar> icuCalendar(const Calendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> out(icu::Calendar::createInstance(
        icu::TimeZone::createTimeZone(Text::toUTF16(calendar.timeZone)), icu::Locale(calendar.locale.c_str()), status));
    if (U_FAILURE(status) || !out) throw std::runtime_error("no calendar for " + calendar.locale);
    return out;
}

// Formatters are costly to make (the pattern generator loads the locale's data), so each
// thread keeps the ones it made, a few at most.
icu::SimpleDateFormat& formatter(const Calendar& calendar, std::string_view skeleton) {
    using Key = std::tuple<std::string, std::string, std::string>;
    thread_local std::map<Key, std::unique_ptr<icu::SimpleDateFormat>> made;
    Key key{calendar.locale, calendar.timeZone, std::string(skeleton)};
    if (const auto found = made.find(key); found != made.end()) return *found->second;
    if (made.size() >= 16) made.clear();

    const icu::Locale locale(calendar.locale.c_str());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) throw std::runtime_error("no date patterns for " + calendar.locale);
    const icu::UnicodeString pattern = generator->getBestPattern(Text::toUTF16(skeleton), status);
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) throw std::runtime_error("no date format for " + calendar.locale);
    format->adoptCalendar(icuCalendar(calendar).release());
    return *made.emplace(std::move(key), std::move(format)).first->second;
}

}  // namespace

Calendar Calendar::current() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    zone->getID(id);
    return Calendar{icu::Locale::getDefault().getName(), Text::toUTF8(id)};
}

std::int32_t Calendar::year(Date date) const {
    auto calendar = icuCalendar(*this);
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(icuDate(date), status);
    const std::int32_t year = calendar->get(UCAL_EXTENDED_YEAR, status);
    if (U_FAILURE(status)) throw std::runtime_error("no year for a date");
    return year;
}

std::string Calendar::format(Date date, std::string_view skeleton) const {
    icu::UnicodeString out;
    formatter(*this, skeleton).format(icuDate(date), out);
    return Text::toUTF8(out);
}

}  // namespace nivlet
