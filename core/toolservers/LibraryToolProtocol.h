#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Json.h"

// The MCP face of a library tool session: one JSON-RPC message in, one reply out.
namespace nivlet::LibraryToolProtocol {

// One tool as the model sees it in the tool list.
struct Tool {
    std::string name;
    std::string description;  // shown to the model
    json schema;              // the tool's input schema, an object
};

// What a tool call gives the model: a text, and whether it is a refusal or a failure.
struct Outcome {
    std::string text;
    bool isError = false;
    bool operator==(const Outcome&) const = default;
};

// What the protocol serves: the tools offered now, and a call of one by name.
class Served {
public:
    virtual ~Served() = default;
    virtual std::vector<Tool> tools() = 0;
    // Never throws: every outcome of a call is a text for the model.
    virtual Outcome call(const std::string& name, const json& arguments) = 0;
};

// The protocol version answered when the client asks for one this server does not speak.
inline constexpr std::string_view defaultVersion = "2025-06-18";
// The versions whose requests this server answers as they define them (tools only, no
// batches); a client asking for one of them gets it back.
inline constexpr std::array<std::string_view, 2> supportedVersions = {"2025-06-18", "2025-11-25"};

// Nesting of a message accepted, at most; ids are never nested, arguments hardly.
inline constexpr std::size_t maxDepth = 64;

// The reply to one POSTed body, or nothing for a notification (a message without an id).
// A body that is not a JSON object with a string "method" (or nested deeper than
// `maxDepth`) gets the parse error; an id that is not a string, a number or null gets
// -32600 with a null id, so no reply ever echoes a structure from outside.
std::optional<std::string> handle(std::string_view body, Served& served);

}  // namespace nivlet::LibraryToolProtocol
