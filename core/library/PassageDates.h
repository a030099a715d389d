#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "library/PassageRecords.h"
#include "platform/GregorianDates.h"

namespace nivlet::PassageDates {

// A search text with its one date phrase blanked out, the period the phrase names and the
// phrase as it was written; `interval` and `words` are both present or both absent.
struct Parsed {
    std::string text;
    std::optional<DateInterval> interval;
    std::optional<std::string> words;
    bool operator==(const Parsed&) const = default;
};

// Month names in calendar order, lower case; a month's number is its position from 1.
extern const std::array<std::string_view, 12> months;
// Season words and the month each begins with.
const std::map<std::string, int, std::less<>>& seasons();

// Finds the first date phrase of "in March", "last autumn 2023", "this week", "yesterday" and
// "in 2023" (tried in that order, each pattern's first match only) and blanks it with one space.
// An interval runs from the first instant of its period to the first instant after it.
Parsed parse(std::string_view text, Date now, const GregorianDates& calendar);

// The month or season named (with its qualifier word and an optional year), as "in March" means it.
std::optional<DateInterval> period(std::string_view word, std::string_view qualifier, std::optional<std::int32_t> year,
                                   Date now, const GregorianDates& calendar);

}  // namespace nivlet::PassageDates
