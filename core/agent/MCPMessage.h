#pragma once

#include <concepts>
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

// A request's id, written back exactly as it was read: a client matches each reply to its
// request by it. The JSON reader holds a number such as -12345678901234567890123 or 1.50 as a
// double, which would be written -1.2345678901234568e+22 or 1.5, so an id read from a request
// keeps its own text unless its value writes back as read.
class RequestID {
public:
    // An id as a value (an id made here, or one whose value writes back as it was read).
    template <class Value>
        requires std::constructible_from<json, Value>
    RequestID(Value&& value) : value_(std::forward<Value>(value)) {}  // NOLINT(google-explicit-constructor)

    const json& value() const { return value_; }
    // The JSON text the id is written as.
    std::string written() const;

    friend bool operator==(const RequestID&, const RequestID&) = default;

private:
    friend std::optional<RequestID> requestID(const json& message, std::string_view text);
    json value_;
    std::optional<std::string> text_;  // a number's text as it was read
};

// The "id" of a request object `message` parsed from the JSON text `text`, or nothing when it
// has none. Its text is found again in `text` only when its value may not write back as read:
// strings, booleans, null and whole numbers other than 0 (which "-0" could have been) do.
std::optional<RequestID> requestID(const json& message, std::string_view text);

std::string result(const json& result, const RequestID& id);
// The error form; id null when none is given.
std::string failure(int code, std::string_view message, const std::optional<RequestID>& id);
std::string toolResult(std::string_view text, bool isError, const RequestID& id);

}  // namespace nivlet::MCPMessage
