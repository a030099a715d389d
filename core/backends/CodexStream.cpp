#include "backends/CodexStream.h"

#include "backends/ClaudeStream.h"

namespace nivlet::CodexStream {

namespace {

std::optional<std::string> textMember(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

const json* object(const json& parent, const char* key) {
    auto found = parent.find(key);
    return found != parent.end() && found->is_object() ? &*found : nullptr;
}

std::optional<Line> started(const json& item, const std::string& type) {
    if (type == "reasoning") return Line{Line::Thinking{}};
    if (type == "mcp_tool_call") {
        std::optional<std::string> tool = textMember(item, "tool");
        if (!tool) return std::nullopt;
        const json* arguments = object(item, "arguments");
        return Line{Line::Tool{*tool, ClaudeStream::toolDetail(arguments ? *arguments : json::object())}};
    }
    if (type == "command_execution") return Line{Line::Tool{"command", textMember(item, "command")}};
    if (type == "web_search") return Line{Line::Tool{"web_search", textMember(item, "query")}};
    return std::nullopt;
}

std::optional<Line> completed(const json& item, const std::string& type) {
    if (type == "agent_message") {
        std::optional<std::string> message = textMember(item, "text");
        if (!message) return std::nullopt;
        return Line{Line::Message{*message}};
    }
    if (type == "mcp_tool_call" || type == "command_execution" || type == "web_search") return Line{Line::Thinking{}};
    return std::nullopt;
}

}  // namespace

std::optional<Line> line(std::string_view bytes) {
    const std::optional<json> parsed = Json::parse(bytes);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const std::optional<std::string> type = textMember(*parsed, "type");
    if (!type) return std::nullopt;
    if (*type == "thread.started") return Line{Line::Started{}};
    if (*type == "item.started" || *type == "item.completed") {
        const json* item = object(*parsed, "item");
        const std::optional<std::string> kind = item ? textMember(*item, "type") : std::nullopt;
        if (!kind) return std::nullopt;
        return *type == "item.started" ? started(*item, *kind) : completed(*item, *kind);
    }
    if (*type == "turn.failed") {
        const json* error = object(*parsed, "error");
        std::optional<std::string> message = error ? textMember(*error, "message") : std::nullopt;
        return Line{Line::Failed{message.value_or("The turn failed")}};
    }
    if (*type == "error") return Line{Line::Failed{textMember(*parsed, "message").value_or("Failed")}};
    if (*type == "turn.completed") return Line{Line::Completed{}};
    return std::nullopt;
}

std::vector<ModelEvent> Events::events(const Line& line) {
    std::lock_guard guard(lock_);
    struct Visit {
        bool& afterMessage;
        std::vector<ModelEvent> operator()(const Line::Message& m) const {
            std::string text = afterMessage ? "\n\n" + m.text : m.text;
            afterMessage = true;
            return {ModelEvent{ModelEvent::Text{std::move(text)}}};
        }
        std::vector<ModelEvent> operator()(const Line::Tool& t) const {
            afterMessage = false;
            return {ModelEvent{ModelEvent::ToolStarted{}}, ModelEvent{ModelEvent::Tool{t.name, t.detail}}};
        }
        std::vector<ModelEvent> operator()(const Line::Failed& f) const {
            return {ModelEvent{ModelEvent::Result{f.message, std::nullopt, std::nullopt}}};
        }
        std::vector<ModelEvent> operator()(const Line::Started&) const {
            return {ModelEvent{ModelEvent::Started{std::nullopt}}};
        }
        std::vector<ModelEvent> operator()(const Line::Thinking&) const { return {ModelEvent{ModelEvent::Thinking{}}}; }
        std::vector<ModelEvent> operator()(const Line::Completed&) const {
            return {ModelEvent{ModelEvent::Result{}}};
        }
    };
    return std::visit(Visit{afterMessage_}, line.value);
}

}  // namespace nivlet::CodexStream
