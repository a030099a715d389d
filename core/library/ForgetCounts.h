#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/UUID.h"

namespace nivlet {

// What else goes when the reader forgets something, shown before they confirm.
struct ForgetCounts {
    std::vector<UUID> pages;  // research pages that go too, in the order they were found
    std::int64_t ideas = 0;   // highlights that go
    std::int64_t notes = 0;   // margin threads that go

    // "3 pages, 1 highlight and 2 notes"; absent when nothing counts.
    std::optional<std::string> line() const;

    bool operator==(const ForgetCounts&) const = default;
};

}  // namespace nivlet
