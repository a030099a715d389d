#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "agent/MCPMessage.h"
#include "platform/Json.h"

// What the bridge tells an agent about itself (server name, instructions, the nine
// tools), and its reading of one incoming stdin line.
namespace nivlet::AgentTools {

inline constexpr std::string_view publishPage = "publish_page";
inline constexpr std::string_view listProjects = "list_projects";
inline constexpr std::string_view createFolder = "create_folder";
inline constexpr std::string_view createProject = "create_project";
inline constexpr std::string_view moveDocument = "move_document";
inline constexpr std::string_view renameFolder = "rename_folder";
inline constexpr std::string_view getNotes = "get_notes";
inline constexpr std::string_view getDocument = "get_document";
inline constexpr std::string_view editDocument = "edit_document";

// How deep folders nest; two descriptions state it.
inline constexpr int folderNesting = 3;

// "nivlet", or "nivlet-dev" in a dev build.
std::string_view serverName();

// Built once on first use, then only read.
const std::string& instructions();
const json& tools();

// The classification of one line.
struct Reply {
    std::string bytes;  // a complete reply line, without its line feed
};
struct Call {
    MCPMessage::RequestID id;  // never null
};
struct Silent {};
using Local = std::variant<Reply, Call, Silent>;

Local local(std::string_view bytes);
// The same for the line `bytes` already parsed by `MCPMessage::object` or read by
// `MCPMessage::envelope` (nothing: it did not parse).
Local localFromMessage(const std::optional<json>& message, std::string_view bytes);

// The "clientInfo" name of an initialize request (a notification counts too).
std::optional<std::string> clientName(std::string_view bytes);
std::optional<std::string> clientNameFromMessage(const std::optional<json>& message);

// The id, tool name and arguments of a tools/call request.
struct ToolCall {
    MCPMessage::RequestID id;
    std::string name;
    json arguments;
};
std::optional<ToolCall> call(std::string_view bytes);
// The same for the request `bytes` already parsed into `message`.
std::optional<ToolCall> callFromMessage(const json& message, std::string_view bytes);

// The tool a line of valid UTF-8 asks for: the string "name" of its "params" object, read
// without building the rest (the arguments may be megabytes); nothing when there is none.
std::optional<std::string> toolName(std::string_view utf8);

}  // namespace nivlet::AgentTools
