#include "agent/AgentCall.h"

#include "agent/MCPMessage.h"
#include "platform/Text.h"

namespace nivlet {

std::string AgentCall::line() const {
    json object{{"message", MCPMessage::object(message).value_or(json::object())}};
    // JSON text holds UTF-8 only; anything else would make the whole line "{}" and lose the
    // request, so stray bytes become U+FFFD (the bridge refuses a folder it cannot name).
    if (cwd) object["cwd"] = Text::validUtf8(*cwd);
    if (client) object["client"] = Text::validUtf8(*client);
    return MCPMessage::encode(object);
}

std::string AgentCall::lineWithObjectMessage() const {
    json others = json::object();
    if (cwd) others["cwd"] = Text::validUtf8(*cwd);
    if (client) others["client"] = Text::validUtf8(*client);
    std::string line = MCPMessage::encode(others);
    line.pop_back();  // the closing brace: the message goes in last
    line.reserve(line.size() + message.size() + 13);
    if (line.size() > 1) line += ',';
    return line.append("\"message\":").append(message).append("}");
}

std::optional<AgentCall> AgentCall::fromLine(std::string_view line) {
    const std::optional<json> object = MCPMessage::object(line);
    if (!object) return std::nullopt;
    auto message = object->find("message");
    if (message == object->end() || !message->is_object()) return std::nullopt;
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = object->find(key);
        if (it == object->end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    return AgentCall{text("cwd"), text("client"), MCPMessage::encode(*message)};
}

}  // namespace nivlet
