#pragma once

#include <optional>
#include <string_view>

namespace nivlet {

// The whole text read as a floating-point number in the C locale: an optional sign, digits with
// an optional fraction and exponent, or "inf", "infinity" and "nan" in any case. Nothing for an
// empty text, spaces anywhere, or anything after the number. Callers that want a measure test
// `std::isfinite` themselves.
std::optional<double> floatFromText(std::string_view text);

}  // namespace nivlet
