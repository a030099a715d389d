#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "library/ReadState.h"
#include "platform/Calendar.h"
#include "platform/Date.h"

namespace nivlet {

// The dates a document was imported, saved, opened, skimmed, read and last seen; each set
// once (first wins) except `lastAt`, which follows the latest activity.
struct DocumentRead {
    std::optional<Date> importedAt;
    std::optional<Date> savedAt;
    std::optional<Date> openedAt;
    std::optional<Date> skimmedAt;
    std::optional<Date> readAt;
    std::optional<Date> lastAt;

    // The latest stage whose date is present (`lastAt` plays no part).
    ReadState state() const;
    // The date of that stage; absent for unread.
    std::optional<Date> date() const;
    // What a document's list row says of its reading: "Skimmed Mar 4", the read date alone,
    // or "Not yet", followed by " · " and `through` + " through" when a progress text is given.
    std::string readLine(const std::optional<std::string>& through, Date now = systemNow(),
                         const Calendar& calendar = Calendar::current()) const;

    auto fields() const { return std::tie(importedAt, savedAt, openedAt, skimmedAt, readAt, lastAt); }
    bool operator==(const DocumentRead&) const = default;
};

}  // namespace nivlet
