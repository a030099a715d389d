#pragma once

#include <cstdint>
#include <vector>

namespace nivlet {

// How fast this reader reads, in words a minute, measured from stretches of reading the app
// reports. A plain value owned by its caller.
class ReadingPace {
public:
    static constexpr std::int64_t average = 238;  // assumed until enough is measured
    static constexpr double longest = 300;         // stretches this long or longer are not recorded

    // Records a stretch of more than 0 words in less than `longest` seconds; ignores any other (NaN too).
    void read(std::int64_t words, double seconds);
    // The measured pace, 100 to 1200; `average` while fewer than 20 words were read in stretches over 2 seconds.
    std::int64_t wordsAMinute() const;
    // Seconds to read `words` at `pace` (a pace below 1 counts as 1).
    static double seconds(std::int64_t words, std::int64_t pace);

    bool operator==(const ReadingPace&) const = default;

private:
    struct Stretch {
        std::int64_t words = 0;
        double seconds = 0;
        bool operator==(const Stretch&) const = default;
    };
    std::vector<Stretch> stretches_;
};

}  // namespace nivlet
