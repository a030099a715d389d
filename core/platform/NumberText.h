#pragma once

#include <cstdint>
#include <string>

namespace nivlet {

// `number` written with the current locale's digit grouping ("5,000" in English).
std::string groupedNumber(std::int64_t number);

}  // namespace nivlet
