#pragma once

#include <chrono>
#include <functional>

namespace nivlet {

// Seconds since 2001-01-01 00:00 UTC, the reference date of stored records and the database.
using Date = double;

inline constexpr double unixEpochToReferenceDate = 978307200.0;

inline Date dateFromUnix(double unixSeconds) { return unixSeconds - unixEpochToReferenceDate; }
inline double unixFromDate(Date date) { return date + unixEpochToReferenceDate; }

// The wall clock. Operations that need "now" take a Clock so tests can set the time.
using Clock = std::function<Date()>;

inline Date systemNow() {
    using namespace std::chrono;
    return dateFromUnix(duration<double>(system_clock::now().time_since_epoch()).count());
}

}  // namespace nivlet
