#include "backends/ClaudeStream.h"

#include "backends/ModelError.h"
#include "platform/Text.h"

namespace nivlet::ClaudeStream {

namespace {

const json* memberOfType(const json& object, const char* key, json::value_t type) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    if (found == object.end() || found->type() != type) return nullptr;
    return &*found;
}

std::optional<std::string> stringMember(const json& object, const char* key) {
    const json* value = memberOfType(object, key, json::value_t::string);
    return value ? std::optional(value->get<std::string>()) : std::nullopt;
}

// Integers only: a count or status written as 2.0 is no integer.
std::optional<std::int64_t> integer(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) return std::nullopt;
    return found->get<std::int64_t>();
}

const json* contentList(const json& line) {
    const json* message = memberOfType(line, "message", json::value_t::object);
    const json* content = message ? memberOfType(*message, "content", json::value_t::array) : nullptr;
    if (!content) return nullptr;
    for (const json& item : *content)
        if (!item.is_object()) return nullptr;
    return content;
}

std::vector<ModelEvent> systemEvents(const json& line) {
    if (stringMember(line, "subtype") != "init") return {};
    ModelEvent::Started started;
    if (const json* servers = memberOfType(line, "mcp_servers", json::value_t::array)) {
        std::int64_t connected = 0;
        bool objects = true;
        for (const json& server : *servers) {
            if (!server.is_object()) objects = false;
            else if (stringMember(server, "status") == "connected") ++connected;
        }
        if (objects) started.servers = connected;
    }
    return {ModelEvent{started}};
}

std::vector<ModelEvent> streamEvents(const json& line) {
    const json* event = memberOfType(line, "event", json::value_t::object);
    if (!event) return {};
    const std::optional<std::string> type = stringMember(*event, "type");
    if (type == "content_block_delta") {
        const json* delta = memberOfType(*event, "delta", json::value_t::object);
        if (!delta || stringMember(*delta, "type") != "text_delta") return {};
        std::optional<std::string> piece = stringMember(*delta, "text");
        if (!piece) return {};
        return {ModelEvent{ModelEvent::Text{*piece}}};
    }
    if (type == "content_block_start") {
        const json* block = memberOfType(*event, "content_block", json::value_t::object);
        const std::optional<std::string> kind = block ? stringMember(*block, "type") : std::nullopt;
        if (kind == "tool_use") return {ModelEvent{ModelEvent::ToolStarted{}}};
        if (kind == "thinking" || kind == "redacted_thinking") return {ModelEvent{ModelEvent::Thinking{}}};
    }
    return {};
}

std::vector<ModelEvent> resultEvents(const json& line) {
    const json* isError = memberOfType(line, "is_error", json::value_t::boolean);
    ModelEvent::Result result;
    if (isError && isError->get<bool>()) result.error = stringMember(line, "result").value_or("");
    result.status = integer(line, "api_error_status");
    result.stopReason = stringMember(line, "stop_reason");
    return {ModelEvent{result}};
}

}  // namespace

std::vector<ModelEvent> events(std::string_view line) {
    const std::optional<json> parsed = Json::parse(line);
    if (!parsed || !parsed->is_object()) return {};
    const std::optional<std::string> type = stringMember(*parsed, "type");
    if (!type) return {};
    if (*type == "system") return systemEvents(*parsed);
    if (*type == "stream_event") return streamEvents(*parsed);
    if (*type == "assistant") {
        std::vector<ModelEvent> found;
        if (const json* content = contentList(*parsed))
            for (const json& item : *content)
                if (auto event = toolEvent(item)) found.push_back(*event);
        return found;
    }
    if (*type == "user") {
        if (const json* content = contentList(*parsed))
            for (const json& item : *content)
                if (stringMember(item, "type") == "tool_result") return {ModelEvent{ModelEvent::Thinking{}}};
        return {};
    }
    if (*type == "result") return resultEvents(*parsed);
    return {};
}

std::optional<ModelEvent> toolEvent(const json& content) {
    if (stringMember(content, "type") != "tool_use") return std::nullopt;
    std::optional<std::string> name = stringMember(content, "name");
    if (!name) return std::nullopt;
    const json* input = memberOfType(content, "input", json::value_t::object);
    return ModelEvent{ModelEvent::Tool{*name, toolDetail(input ? *input : json::object())}};
}

std::optional<std::string> toolDetail(const json& input) {
    for (const char* key : {"path", "file_path", "command", "name", "query", "pattern", "id"})
        if (auto value = stringMember(input, key); value && !value->empty()) return value;
    return std::nullopt;
}

bool asksToSignIn(const std::string& text) {
    const std::string lowered = Text::lowercased(text);
    return lowered.find("/login") != std::string::npos || lowered.find("not logged in") != std::string::npos;
}

std::exception_ptr failure(const std::optional<std::string>& error, std::optional<std::int64_t> status,
                           const std::optional<std::string>& stopReason) {
    if (error) {
        if (status) return std::make_exception_ptr(ModelError::http(*status, *error));
        if (asksToSignIn(*error)) return std::make_exception_ptr(ModelError::notSignedIn("Claude Code"));
        return std::make_exception_ptr(ModelError::cli("Claude Code: " + *error));
    }
    if (stopReason == "refusal") return std::make_exception_ptr(ModelError::refused());
    if (stopReason == "max_tokens") return std::make_exception_ptr(ModelError::truncated());
    return nullptr;
}

}  // namespace nivlet::ClaudeStream
