#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Json.h"

// The JSON-RPC 2.0 envelopes the bridge writes, and the one encoder every line of the
// bridge and of the agent socket goes through. Lines are held as the bytes of their
// UTF-8 text in std::string.
namespace nivlet::MCPMessage {

inline constexpr std::string_view protocolVersion = "2025-06-18";

// Compact JSON, slashes unescaped; "{}" when the object cannot be written.
std::string encode(const json& object);

// The object the bytes hold; nothing when they are not JSON, their top level is not an
// object, or only a tree many times their size could hold them (Json::Bounds): no request
// is such a text, and refusing it early keeps the memory of one line near its size.
std::optional<json> object(std::string_view bytes);
// What the bridge reads of one line of valid UTF-8: an object of its "method", its "id" and,
// for an initialize request, its "params" (each only when the line has it), or nothing when
// `object` gives nothing. The whole line is checked as `object` checks it, but no value is
// built for the rest: a tool call of megabytes goes on as the bytes it came in.
std::optional<json> envelope(std::string_view utf8);

std::string result(const json& result, const json& id);
// The error form; id null when none is given.
std::string failure(int code, std::string_view message, const std::optional<json>& id);
std::string toolResult(std::string_view text, bool isError, const json& id);

}  // namespace nivlet::MCPMessage
