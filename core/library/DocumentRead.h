#pragma once

#include <optional>
#include <tuple>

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

    auto fields() const { return std::tie(importedAt, savedAt, openedAt, skimmedAt, readAt, lastAt); }
    bool operator==(const DocumentRead&) const = default;
};

}  // namespace nivlet
