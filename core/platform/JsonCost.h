#pragma once

#include <cstddef>
#include <string>

#include "platform/Json.h"

// What a parsed value costs in memory, charged against `Json::Bounds` by the parse that builds
// the tree and by the scan that builds none, so both refuse the same texts: a generous
// estimate of nlohmann's layout (the value itself with its container's slack, a map node per
// member, a heap block per container and per string too long to be kept inline).
namespace nivlet::Json::Cost {

inline constexpr std::size_t value = 2 * sizeof(json);  // a vector's growth may double it
inline constexpr std::size_t container = 64;
inline constexpr std::size_t member = 96;  // a map node with its key
inline constexpr std::size_t string = sizeof(std::string) + 16;
constexpr std::size_t heapText(std::size_t length) { return length > 15 ? length + 17 : 0; }

static_assert(sizeof(ordered_json) == sizeof(json), "both trees are charged alike");

}  // namespace nivlet::Json::Cost
