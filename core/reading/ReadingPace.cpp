#include "reading/ReadingPace.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nivlet {

void ReadingPace::read(std::int64_t words, double seconds) {
    if (std::isnan(seconds) || seconds >= longest || words <= 0) return;
    stretches_.push_back({words, seconds});
}

std::int64_t ReadingPace::wordsAMinute() const {
    std::int64_t words = 0;
    double seconds = 0;
    for (const Stretch& s : stretches_) {
        if (!(s.seconds > 2 && s.words > 0)) continue;
        // Reported counts are not trusted to be small: a sum past the integers stays at the
        // largest, which reads as the fastest pace anyway.
        if (__builtin_add_overflow(words, s.words, &words)) words = std::numeric_limits<std::int64_t>::max();
        seconds += s.seconds;
    }
    if (words < 20 || !(seconds > 0)) return average;
    const double pace = std::trunc(static_cast<double>(words) / seconds * 60);
    return static_cast<std::int64_t>(std::clamp(pace, 100.0, 1200.0));
}

double ReadingPace::seconds(std::int64_t words, std::int64_t pace) {
    return static_cast<double>(words) / static_cast<double>(std::max<std::int64_t>(pace, 1)) * 60;
}

}  // namespace nivlet
