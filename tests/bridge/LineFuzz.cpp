// libFuzzer target for the reading of one stdin line: whatever the bytes, classifying them
// neither crashes nor hangs, every reply is one JSON object line, and a tool call always
// carries a non-null id. The socket's request reader runs on the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "agent/AgentCall.h"
#include "agent/AgentTools.h"
#include "agent/MCPMessage.h"
#include "platform/Text.h"

using namespace nivlet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    // The bridge hands the classifier valid UTF-8 (invalid bytes become U+FFFD).
    if (!Text::isValidUtf8(line)) line = Text::toUtf8(Text::toUtf16(line));

    AgentTools::clientName(line);
    AgentTools::call(line);
    const AgentTools::Local local = AgentTools::local(line);
    if (const auto* reply = std::get_if<AgentTools::Reply>(&local)) {
        const std::optional<json> object = MCPMessage::object(reply->bytes);
        if (!object || !object->contains("jsonrpc") || reply->bytes.find('\n') != std::string::npos) std::abort();
    } else if (const auto* call = std::get_if<AgentTools::Call>(&local)) {
        if (call->id.is_null()) std::abort();
    }
    if (const std::optional<AgentCall> call = AgentCall::fromLine(line)) {
        if (!MCPMessage::object(call->message)) std::abort();
        if (call->line().find('\n') != std::string::npos) std::abort();
    }
    return 0;
}
