/*
 * Sorts one incoming JSON-RPC line into a reply made on the spot, a tool call to be carried out,
 * or silence. `local` parses the line and `localFromMessage` decides; a `Call` holds just the
 * request id, and the tool's name and arguments come from `callFromMessage`. The FromMessage forms
 * let one parse serve several questions, and those that read the id take the raw bytes too.
 */
#include "agent/AgentTools.h"

#include "agent/MCPMessage.h"
#include "platform/JsonScan.h"
#include "system/AppIdentity.h"

namespace nivlet::AgentTools {

std::string_view serverName() { return AppIdentity::current().serverName(); }

// The pointer leads into `object`, so it lasts only while that value lives unchanged. A member
// that is JSON null still gives a pointer, which is why callers test the type as well.
static const json* member(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

Local local(std::string_view bytes) { return localFromMessage(MCPMessage::object(bytes), bytes); }

Local localFromMessage(const std::optional<json>& message, std::string_view bytes) {
    const json* method = message ? member(*message, "method") : nullptr;
    // A missing or non-string method is answered like a line that did not parse: without an id,
    // even if the line carries one.
    if (!method || !method->is_string()) return Reply{MCPMessage::failure(-32700, "Parse error", std::nullopt)};

    const std::optional<MCPMessage::RequestID> id = MCPMessage::requestID(*message, bytes);
    // Decided before the method name is looked at, so a notification gets no answer even when its
    // method is unknown.
    if (!id || id->value().is_null()) return Silent{};

    static const json noParams = json::object();
    const json* params = member(*message, "params");
    // Absent or array params read as an empty object, which spares the version lookup a case of
    // its own.
    if (!params || !params->is_object()) params = &noParams;

    const std::string& name = method->get_ref<const std::string&>();
    if (name == "initialize") {
        const json* version = member(*params, "protocolVersion");
        json result{
            {"protocolVersion", version && version->is_string() ? *version : json(MCPMessage::protocolVersion)},
            {"capabilities", json{{"tools", json::object()}}},
            {"serverInfo", json{{"name", serverName()}, {"version", "1"}}},
            {"instructions", instructions()},
        };
        return Reply{MCPMessage::result(result, *id)};
    }
    if (name == "ping") return Reply{MCPMessage::result(json::object(), *id)};
    if (name == "tools/list") return Reply{MCPMessage::result(json{{"tools", tools()}}, *id)};
    // Params are not checked here: a tools/call without a name still gives a `Call`, and
    // `callFromMessage` then returns nothing for it.
    if (name == "tools/call") return Call{*id};
    return Reply{MCPMessage::failure(-32601, "No method " + name, *id)};
}

std::optional<std::string> clientName(std::string_view bytes) { return clientNameFromMessage(MCPMessage::object(bytes)); }

std::optional<std::string> clientNameFromMessage(const std::optional<json>& message) {
    if (!message) return std::nullopt;
    const json* method = member(*message, "method");
    if (!method || *method != "initialize") return std::nullopt;
    const json* params = member(*message, "params");
    if (!params || !params->is_object()) return std::nullopt;
    const json* info = member(*params, "clientInfo");
    if (!info || !info->is_object()) return std::nullopt;
    const json* name = member(*info, "name");
    if (!name || !name->is_string()) return std::nullopt;
    return name->get<std::string>();
}

std::optional<ToolCall> call(std::string_view bytes) {
    const std::optional<json> message = MCPMessage::object(bytes);
    if (!message) return std::nullopt;
    return callFromMessage(*message, bytes);
}

std::optional<ToolCall> callFromMessage(const json& message, std::string_view bytes) {
    if (!message.is_object()) return std::nullopt;
    const json* method = member(message, "method");
    if (!method || *method != "tools/call") return std::nullopt;
    std::optional<MCPMessage::RequestID> id = MCPMessage::requestID(message, bytes);
    if (!id) return std::nullopt;
    const json* params = member(message, "params");
    if (!params || !params->is_object()) return std::nullopt;
    const json* name = member(*params, "name");
    if (!name || !name->is_string()) return std::nullopt;
    const json* arguments = member(*params, "arguments");
    // Missing or non-object arguments become {}, so `arguments` is an object whatever the client
    // sent.
    return ToolCall{std::move(*id), name->get<std::string>(),
                    arguments && arguments->is_object() ? *arguments : json::object()};
}

std::optional<std::string> toolName(std::string_view utf8) {
    static constexpr std::string_view outer[] = {"params"};
    static constexpr std::string_view inner[] = {"name"};
    // The first pass finds the span of "params", the second the span of "name" inside it, and only
    // that last span is parsed into a value.
    const Json::Outline message = Json::outlineOfUTF8(utf8, Json::Bounds{.objectOnly = true}, outer);
    if (!message.accepted || !message.members[0]) return std::nullopt;
    const Json::Outline params = Json::outlineOfUTF8(*message.members[0], Json::Bounds{.objectOnly = true}, inner);
    if (!params.accepted || !params.members[0]) return std::nullopt;
    const json name = Json::parseOutlined(*params.members[0]);
    if (!name.is_string()) return std::nullopt;
    return name.get<std::string>();
}

}  // namespace nivlet::AgentTools
