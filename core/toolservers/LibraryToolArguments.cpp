#include "toolservers/LibraryToolArguments.h"

#include <limits>

#include "toolservers/AgentArguments.h"

namespace nivlet::ToolArguments {

std::optional<std::string> string(const json& arguments, std::string_view key) {
    const json* value = AgentLibrary::value(arguments, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::int64_t> integer(const json& arguments, std::string_view key) {
    const json* value = AgentLibrary::value(arguments, key);
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto unsignedValue = value->get<std::uint64_t>();
        constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return static_cast<std::int64_t>(std::min(unsignedValue, largest));
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    return std::nullopt;
}

json schema(const std::vector<std::string>& required, json properties) {
    json out{{"type", "object"}, {"additionalProperties", false}, {"properties", std::move(properties)}};
    if (!required.empty()) out["required"] = required;
    return out;
}

}  // namespace nivlet::ToolArguments
