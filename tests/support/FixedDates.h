#pragma once

// A fixed moment for tests whose results depend on the day they run.

#include "platform/Date.h"

namespace nivlet::test {

// 2026-12-15 12:00 UTC, a Tuesday.
inline constexpr Date december = 819028800;

}  // namespace nivlet::test
