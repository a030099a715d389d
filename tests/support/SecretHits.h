#pragma once

#include <ostream>

#include "citations/SecretScan.h"

// A scanner hit as a failed expectation shows it: "AWS key @ 2".
namespace nivlet::SecretScan {

inline void PrintTo(const Hit& hit, std::ostream* out) { *out << hit.kind << " @ " << hit.line; }

}  // namespace nivlet::SecretScan
