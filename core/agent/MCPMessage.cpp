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

std::string RequestID::written() const { return text_ ? *text_ : encode(value_); }

std::optional<RequestID> requestID(const json& message, std::string_view text) {
    const auto member = message.find("id");
    if (member == message.end()) return std::nullopt;
    RequestID id(*member);
    const bool writesAsRead = member->is_string() || member->is_boolean() || member->is_null() ||
                              (member->is_number_integer() && *member != 0);
    if (writesAsRead) return id;
    static constexpr std::string_view names[] = {"id"};
    const Json::Outline outline = Json::outline(text, Json::Bounds{.objectOnly = true}, names);
    if (outline.accepted && outline.members[0]) id.text_ = std::string(*outline.members[0]);
    return id;
}

// The envelopes are written with their keys in order, as `encode` writes an object, around the
// id's own text.
std::string result(const json& result, const RequestID& id) {
    return "{\"id\":" + id.written() + ",\"jsonrpc\":\"2.0\",\"result\":" + encode(result) + "}";
}

std::string failure(int code, std::string_view message, const std::optional<RequestID>& id) {
    return "{\"error\":" + encode(json{{"code", code}, {"message", message}}) +
           ",\"id\":" + (id ? id->written() : std::string("null")) + ",\"jsonrpc\":\"2.0\"}";
}

std::string toolResult(std::string_view text, bool isError, const RequestID& id) {
    json content = json::array({json{{"type", "text"}, {"text", text}}});
    return result(json{{"content", std::move(content)}, {"isError", isError}}, id);
}

}  // namespace nivlet::MCPMessage
