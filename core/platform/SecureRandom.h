#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace nivlet::SecureRandom {

// `count` bytes from the kernel's secure random source (getrandom), waiting for it to be
// seeded; throws std::runtime_error when the source fails.
std::vector<std::uint8_t> bytes(std::size_t count);

// Whether two texts are equal, taking the same time for every text of the same length
// whatever their contents: secrets are compared with it so that the time of a refusal tells
// nothing of how much of a guess was right.
bool constantTimeEqual(std::string_view a, std::string_view b);

}  // namespace nivlet::SecureRandom
