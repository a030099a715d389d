#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/Calendar.h"
#include "platform/Date.h"
#include "platform/Record.h"
#include "reading/IndexSpan.h"

namespace nivlet {

// The stages a document (or a stretch of its text) goes through, in order.
class ReadState {
public:
    enum Value { unread, imported, saved, opened, skimmed, read };

    constexpr ReadState(Value value) : value_(value) {}

    // The case whose raw value is exactly `raw` (no trimming, no case folding).
    static std::optional<ReadState> fromRawValue(std::string_view raw);
    static const std::array<ReadState, 6>& allCases();

    Value value() const { return value_; }
    std::string_view rawValue() const;
    // "Unread", "Imported", "Saved", "Opened", "Skimmed", "Read".
    std::string_view title() const;
    // The title, then the short date when there is one: "Opened Mar 4".
    std::string line(std::optional<Date> date, Date relativeTo, const Calendar& calendar) const;
    // Day and abbreviated month in the locale's order, with the year when it is not the
    // reference date's year in that calendar.
    static std::string shortDate(Date date, Date relativeTo, const Calendar& calendar);

    friend bool operator==(ReadState a, ReadState b) { return a.value_ == b.value_; }

private:
    Value value_;
};

// The reading of one section of a document, keyed by the section's token range.
struct SectionRead {
    IndexSpan tokens;
    Date openedAt = 0;
    double focusedSeconds = 0;
    double estimatedSeconds = 0;  // the first positive estimate reported
    std::optional<Date> passedAt;  // first gone past without counting as read
    std::optional<Date> readAt;
    bool marked = false;  // marked read by hand

    auto fields() const { return std::tie(tokens, openedAt, focusedSeconds, estimatedSeconds, passedAt, readAt, marked); }
    bool operator==(const SectionRead& other) const { return Record::same(*this, other); }
};

// What the reader reports while a section is on screen.
struct ReadProgress {
    IndexSpan section;
    double seconds = 0;    // focused seconds to add
    double estimated = 0;  // seconds the section is estimated to need
    bool passed = false;   // the reader has gone past the section
    Date at = 0;

    auto fields() const { return std::tie(section, seconds, estimated, passed, at); }
    bool operator==(const ReadProgress& other) const { return Record::same(*this, other); }
};

// When a section counts as read, and which state a range of tokens is in.
namespace ReadRule {

// The share of its estimated seconds a section needs of focused reading to count as read.
inline constexpr double share = 0.5;

// The seconds `words` take at `wpm` words a minute; 0 for a pace of 0 or less.
double estimatedSeconds(std::int64_t words, std::int64_t wpm);
// Some focus, and at least `share` of the estimate.
bool reached(double focused, double estimated);
// `read` with the latest read date when read sections cover at least half the range;
// `skimmed` when some of it was passed or read; `opened` when sections over it were only
// opened; absent when no section overlaps it.
std::optional<std::pair<ReadState, Date>> state(IndexSpan range, const std::vector<SectionRead>& sections);
// Every range is read; false for no ranges.
bool allRead(const std::vector<IndexSpan>& ranges, const std::vector<SectionRead>& sections);

}  // namespace ReadRule

}  // namespace nivlet
