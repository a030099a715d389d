#include "toolservers/AgentDesk.h"

#include "agent/AgentTools.h"
#include "agent/MCPMessage.h"
#include "toolservers/AgentLibrary.h"
#include "toolservers/AgentRefusal.h"
#include "toolservers/PagePublisher.h"
#include "toolservers/PublishedPage.h"
#include "platform/SystemLog.h"
#include "system/AppIdentity.h"

namespace nivlet {

namespace {

// JSON-RPC ids are strings, numbers or null; anything else is not echoed back.
bool isEchoable(const json& id) { return id.is_string() || id.is_number() || id.is_null(); }

}  // namespace

AgentDesk::AgentDesk(LibraryStore& store, Settings settings)
    : store_(store), settings_(std::move(settings)), roads_(store, settings_.now) {}

std::string AgentDesk::reply(const AgentCall& call) {
    const std::optional<AgentTools::ToolCall> tool =
        call.request ? AgentTools::callFromMessage(*call.request, call.message) : AgentTools::call(call.message);
    if (!tool || !isEchoable(tool->id.value())) return MCPMessage::failure(-32600, "Invalid Request", std::nullopt);
    try {
        return answer(*tool, call);
    } catch (const AgentLibrary::Refusal& refusal) {
        return MCPMessage::toolResult(refusal.what(), true, tool->id);
    } catch (const PublishedPage::Refusal& refusal) {
        return MCPMessage::toolResult(refusal.what(), true, tool->id);
    } catch (const std::exception& error) {
        SystemLog::error({AppIdentity::releaseBundleID(), "agent", tool->name + " failed: " + error.what()});
        return MCPMessage::toolResult(error.what(), true, tool->id);
    }
}

std::string AgentDesk::answer(const AgentTools::ToolCall& tool, const AgentCall& call) {
    if (tool.name == "publish_page") {
        const std::string text = PagePublisher::publish({tool.arguments, call.cwd, call.client}, roads_, store_,
                                                        settings_.home, settings_.now());
        return MCPMessage::toolResult(text, false, tool.id);
    }
    const std::optional<std::string> text = AgentLibrary::answer(tool.name, tool.arguments, call.client, roads_);
    if (!text) return MCPMessage::failure(-32602, "Unknown tool: " + tool.name, tool.id);
    return MCPMessage::toolResult(*text, false, tool.id);
}

}  // namespace nivlet
