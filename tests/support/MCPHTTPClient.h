#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "platform/HTTPSession.h"
#include "platform/Json.h"

namespace nivlet::test {

// A small MCP client over HTTP, as a model back-end speaks to a tool endpoint while it answers:
// each JSON-RPC message is one POST to the endpoint's URL, answered with one JSON body (202 and
// no body for a notification). It stands in for the claude and codex tools in tests and
// benchmarks, so it checks what they rely on and nothing more.
class MCPHTTPClient {
public:
    // The endpoint answered something other than a JSON-RPC reply: a status other than 200
    // (404 once the session is unregistered), a body that is not JSON, or an error member.
    class Failure : public std::runtime_error {
    public:
        Failure(long status, const std::string& what) : std::runtime_error(what), status(status) {}
        long status;
    };

    // What one tool call gave the model.
    struct ToolResult {
        std::string text;
        bool isError = false;
        bool operator==(const ToolResult&) const = default;
    };

    static constexpr const char* protocolVersion = "2025-06-18";

    explicit MCPHTTPClient(std::string url, std::shared_ptr<HTTPSession> session = HTTPSession::shared())
        : url_(std::move(url)), session_(std::move(session)) {}

    // The raw exchange of one message: the status and the body as they came.
    HTTPResponse post(const json& message, std::stop_token stop = {}) const {
        OutgoingHTTPRequest request;
        request.url = url_;
        request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json, text/event-stream"}};
        request.body = message.dump();
        request.timeout = 30;
        return session_->send(request, stop);
    }

    // Sends a request and returns its result member.
    json request(const std::string& method, json params, std::stop_token stop = {}) {
        const json message{{"jsonrpc", "2.0"}, {"id", ++lastID_}, {"method", method}, {"params", std::move(params)}};
        const HTTPResponse response = post(message, stop);
        if (response.status != 200) throw Failure(response.status, method + ": HTTP " + std::to_string(response.status));
        const json reply = json::parse(response.body, nullptr, false);
        if (!reply.is_object() || reply.value("id", json()) != json(lastID_))
            throw Failure(response.status, method + ": not a reply to it: " + response.body.substr(0, 200));
        if (reply.contains("error")) throw Failure(response.status, method + ": " + reply["error"].dump());
        return reply.value("result", json::object());
    }

    // The opening handshake: initialize, then the initialized notification. Returns the
    // server's result (its protocol version, capabilities and name).
    json initialize(std::stop_token stop = {}) {
        json result = request("initialize",
                              json{{"protocolVersion", protocolVersion},
                                   {"capabilities", json::object()},
                                   {"clientInfo", json{{"name", "nivlet-test-client"}, {"version", "1"}}}},
                              stop);
        const HTTPResponse notified = post(json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}, stop);
        if (notified.status != 202) throw Failure(notified.status, "notifications/initialized: HTTP " +
                                                                       std::to_string(notified.status));
        return result;
    }

    // The names of the tools offered now, in the server's order.
    std::vector<std::string> toolNames(std::stop_token stop = {}) {
        std::vector<std::string> names;
        for (const json& tool : request("tools/list", json::object(), stop).value("tools", json::array()))
            names.push_back(tool.value("name", ""));
        return names;
    }

    // Calls one tool; the text of its content (text parts joined) and whether it is an error.
    ToolResult call(const std::string& name, json arguments, std::stop_token stop = {}) {
        const json result = request("tools/call", json{{"name", name}, {"arguments", std::move(arguments)}}, stop);
        ToolResult out;
        out.isError = result.value("isError", false);
        for (const json& part : result.value("content", json::array()))
            if (part.value("type", "") == "text") out.text += part.value("text", "");
        return out;
    }

    const std::string& url() const { return url_; }

private:
    std::string url_;
    std::shared_ptr<HTTPSession> session_;
    std::int64_t lastID_ = 0;
};

}  // namespace nivlet::test
