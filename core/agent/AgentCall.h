#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nivlet {

// One forwarded tool call: the request line the bridge sends on the agent socket.
struct AgentCall {
    std::optional<std::string> cwd;     // the agent's working folder
    std::optional<std::string> client;  // the agent's own name from its initialize request, untrimmed
    std::string message;                // the JSON-RPC tools/call request, as JSON text

    // The JSON line, without its line feed: {"message": {...}, "cwd"?, "client"?}. The request
    // is embedded as an object; a message that is not a JSON object goes as {}.
    std::string line() const;
    // The same line for a `message` already read as one JSON object whose text holds no line
    // feed, as a stdin line of the bridge is: its bytes go in as they are, so a request of
    // megabytes is not parsed and written a second time on its way.
    std::string lineWithObjectMessage() const;

    // The call a received line holds, with `message` re-encoded; nothing when the line is
    // not an object with a "message" object.
    static std::optional<AgentCall> fromLine(std::string_view line);

    friend bool operator==(const AgentCall&, const AgentCall&) = default;
};

}  // namespace nivlet
