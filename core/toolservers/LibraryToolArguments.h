#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Json.h"

// How the tools of a library tool session read what the model sends, and how their input
// schemas are written.
namespace nivlet::ToolArguments {

// The value under `key` when it is a string, as given (not trimmed).
std::optional<std::string> string(const json& arguments, std::string_view key);
// The value under `key` when it is a JSON integer; one beyond the 64-bit range is held at
// its nearest end.
std::optional<std::int64_t> integer(const json& arguments, std::string_view key);

// An object schema that allows no other properties, listing `required` when there are any.
json schema(const std::vector<std::string>& required, json properties);

}  // namespace nivlet::ToolArguments
