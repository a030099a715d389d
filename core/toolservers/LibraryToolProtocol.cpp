#include "toolservers/LibraryToolProtocol.h"

#include <algorithm>

#include "agent/MCPMessage.h"

namespace nivlet::LibraryToolProtocol {

namespace {

const json* memberOf(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

json initialized(const json& params) {
    const json* asked = memberOf(params, "protocolVersion");
    const bool supported = asked && asked->is_string() &&
                           std::ranges::find(supportedVersions, asked->get_ref<const std::string&>()) !=
                               supportedVersions.end();
    return json{{"protocolVersion", supported ? *asked : json(defaultVersion)},
                {"capabilities", json{{"tools", json::object()}}},
                {"serverInfo", json{{"name", "library"}, {"version", "1"}}}};
}

json listed(Served& served) {
    json tools = json::array();
    for (Tool& tool : served.tools())
        tools.push_back(json{{"name", std::move(tool.name)},
                             {"description", std::move(tool.description)},
                             {"inputSchema", std::move(tool.schema)}});
    return json{{"tools", std::move(tools)}};
}

}  // namespace

std::optional<std::string> handle(std::string_view body, Served& served) {
    const std::optional<json> message = Json::parse(body, Json::Bounds{.depth = maxDepth, .objectOnly = true});
    const json* method = message && message->is_object() ? memberOf(*message, "method") : nullptr;
    if (!method || !method->is_string()) return MCPMessage::failure(-32700, "Parse error", std::nullopt);
    const std::optional<MCPMessage::RequestID> id = MCPMessage::requestID(*message, body);
    if (!id) return std::nullopt;
    if (!id->value().is_string() && !id->value().is_number() && !id->value().is_null())
        return MCPMessage::failure(-32600, "Invalid Request", std::nullopt);

    const json* given = memberOf(*message, "params");
    const json params = given && given->is_object() ? *given : json::object();
    const std::string& name = method->get_ref<const std::string&>();
    if (name == "initialize") return MCPMessage::result(initialized(params), *id);
    if (name == "ping") return MCPMessage::result(json::object(), *id);
    if (name == "tools/list") return MCPMessage::result(listed(served), *id);
    if (name == "tools/call") {
        const json* tool = memberOf(params, "name");
        const json* arguments = memberOf(params, "arguments");
        const Outcome outcome = served.call(tool && tool->is_string() ? tool->get<std::string>() : std::string(),
                                            arguments && arguments->is_object() ? *arguments : json::object());
        return MCPMessage::toolResult(outcome.text, outcome.isError, *id);
    }
    return MCPMessage::failure(-32601, "Method not found: " + name, *id);
}

}  // namespace nivlet::LibraryToolProtocol
