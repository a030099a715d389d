#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Json.h"

namespace nivlet {

// One forwarded tool call: the request line the bridge sends on the agent socket.
struct AgentCall {
    std::optional<std::string> cwd;     // the agent's working folder
    std::optional<std::string> client;  // the agent's own name from its initialize request, untrimmed
    std::string message;                // the JSON-RPC tools/call request, as JSON text
    // `message` parsed, when the call was read from a line (`received`), so that its reader
    // does not parse a request of megabytes again.
    std::optional<json> request = std::nullopt;

    // The JSON line, without its line feed: {"message": {...}, "cwd"?, "client"?}. The request
    // is embedded as an object; a message that is not a JSON object goes as {}.
    std::string line() const;
    // The same line for a `message` already read as one JSON object whose text holds no line
    // feed, as a stdin line of the bridge is: its bytes go in as they are, so a request of
    // megabytes is not parsed and written a second time on its way.
    std::string lineWithObjectMessage() const;
    // The same line written into `out`, replacing what it held, for a message held elsewhere:
    // a caller that keeps one buffer for all its calls copies a request of megabytes once,
    // into memory already in use.
    static void lineWithObjectMessage(std::string& out, const std::optional<std::string>& cwd,
                                      const std::optional<std::string>& client, std::string_view message);

    // The call a received line holds, with `message` re-encoded; nothing when the line is
    // not an object with a "message" object.
    static std::optional<AgentCall> fromLine(std::string_view line);
    // The same call as the app's socket reads it: `message` the request's bytes as they stand
    // in the line, and `request` their parse. The line is checked and built in one pass, and
    // the request is neither re-encoded nor parsed again.
    static std::optional<AgentCall> received(std::string_view line);

    friend bool operator==(const AgentCall&, const AgentCall&) = default;
};

}  // namespace nivlet
