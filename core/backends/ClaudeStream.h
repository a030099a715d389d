#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backends/ModelRequest.h"

namespace nivlet::ClaudeStream {

// The events of one line of the claude tool's "stream-json" output; nothing for a line that
// is not a JSON object with a text "type", or of a kind not read here. No state between lines.
std::vector<ModelEvent> events(std::string_view line);

// The failure a result event reports, or nothing when the run ended well.
std::exception_ptr failure(const std::optional<std::string>& error, std::optional<std::int64_t> status,
                           const std::optional<std::string>& stopReason);

// The event of one content object of an assistant message: a tool call with its detail.
std::optional<ModelEvent> toolEvent(const json& content);

// The one short argument shown for a tool call: the first non-empty text among "path",
// "file_path", "command", "name", "query", "pattern", "id".
std::optional<std::string> toolDetail(const json& input);

// Whether a tool's failure text says it is not signed in ("/login", "not logged in").
bool asksToSignIn(const std::string& text);

}  // namespace nivlet::ClaudeStream
