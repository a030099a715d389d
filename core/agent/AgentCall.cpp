#include "agent/AgentCall.h"

#include "agent/MCPMessage.h"
#include "platform/JsonScan.h"
#include "platform/Text.h"

namespace nivlet {

std::string AgentCall::line() const {
    json object{{"message", MCPMessage::object(message).value_or(json::object())}};
    // JSON text holds UTF-8 only; anything else would make the whole line "{}" and lose the
    // request, so stray bytes become U+FFFD (the bridge refuses a folder it cannot name).
    if (cwd) object["cwd"] = Text::validUTF8(*cwd);
    if (client) object["client"] = Text::validUTF8(*client);
    return MCPMessage::encode(object);
}

std::string AgentCall::lineWithObjectMessage() const {
    std::string line;
    lineWithObjectMessage(line, cwd, client, message);
    return line;
}

void AgentCall::lineWithObjectMessage(std::string& out, const std::optional<std::string>& cwd,
                                      const std::optional<std::string>& client, std::string_view message) {
    json others = json::object();
    if (cwd) others["cwd"] = Text::validUTF8(*cwd);
    if (client) others["client"] = Text::validUTF8(*client);
    out.assign(MCPMessage::encode(others));
    out.pop_back();  // the closing brace: the message goes in last
    out.reserve(out.size() + message.size() + 13);
    if (out.size() > 1) out += ',';
    out.append("\"message\":").append(message).append("}");
}

std::optional<AgentCall> AgentCall::fromLine(std::string_view line) {
    std::optional<AgentCall> call = received(line);
    if (!call) return std::nullopt;
    return AgentCall{std::move(call->cwd), std::move(call->client), MCPMessage::encode(*call->request)};
}

std::optional<AgentCall> AgentCall::received(std::string_view line) {
    static constexpr std::string_view names[] = {"message"};
    json object;
    const Json::Outline outline = Json::outline(line, Json::Bounds{.objectOnly = true}, names, &object);
    const std::optional<std::string_view>& message = outline.members[0];
    if (!outline.accepted || !message || message->front() != '{') return std::nullopt;
    // A member of another kind than a string is as good as missing.
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = object.find(key);
        if (it == object.end() || !it->is_string()) return std::nullopt;
        return std::move(it->get_ref<std::string&>());
    };
    AgentCall call{text("cwd"), text("client"), std::string(*message)};
    call.request = std::move(object["message"]);
    return call;
}

}  // namespace nivlet
