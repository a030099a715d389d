#include "agent/MCPMessage.h"

#include "platform/JsonScan.h"

namespace nivlet::MCPMessage {

std::string encode(const json& object) { return Json::write(object); }

std::optional<json> object(std::string_view bytes) {
    std::optional<json> value = Json::parse(bytes, Json::Bounds{.objectOnly = true});
    if (!value || !value->is_object()) return std::nullopt;
    return value;
}

std::optional<json> envelope(std::string_view utf8) {
    static constexpr std::string_view names[] = {"method", "id", "params"};
    const Json::Outline outline = Json::outlineOfUTF8(utf8, Json::Bounds{.objectOnly = true}, names);
    if (!outline.accepted) return std::nullopt;
    const std::optional<std::string_view>& method = outline.members[0];
    const std::optional<std::string_view>& id = outline.members[1];
    const std::optional<std::string_view>& params = outline.members[2];
    json read = json::object();
    if (method) read["method"] = Json::parseOutlined(*method);
    if (id) read["id"] = Json::parseOutlined(*id);
    if (params && method && read["method"] == "initialize") read["params"] = Json::parseOutlined(*params);
    return read;
}

std::string result(const json& result, const json& id) {
    return encode(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

std::string failure(int code, std::string_view message, const std::optional<json>& id) {
    return encode(json{{"jsonrpc", "2.0"},
                       {"id", id.value_or(json(nullptr))},
                       {"error", json{{"code", code}, {"message", message}}}});
}

std::string toolResult(std::string_view text, bool isError, const json& id) {
    json content = json::array({json{{"type", "text"}, {"text", text}}});
    return result(json{{"content", std::move(content)}, {"isError", isError}}, id);
}

}  // namespace nivlet::MCPMessage
