#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Date.h"

namespace nivlet {

// A date as ICU counts time: milliseconds since 1970.
inline double icuDate(Date date) { return unixFromDate(date) * 1000.0; }

// A calendar as the reader's settings give it: a locale and a time zone, by ICU ids ("en_GB",
// "Europe/London"). Dates are shown in the locale's own calendar system, in that time zone.
// Nothing here reads the environment except `current()`.
struct Calendar {
    std::string locale;
    std::string timeZone;

    // The process's default locale and time zone.
    static Calendar current();

    // The calendar's year of `date` (the extended year, so eras never make two years equal).
    std::int32_t year(Date date) const;
    // `date` in the locale's best pattern for a CLDR date skeleton ("MMMd", "yMMMd"):
    // the locale chooses the order of the fields and the punctuation between them.
    std::string format(Date date, std::string_view skeleton) const;

    bool operator==(const Calendar&) const = default;
};

}  // namespace nivlet
