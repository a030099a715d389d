// libFuzzer target for the reading of one stdin line: whatever the bytes, classifying them
// neither crashes nor hangs, every reply is one JSON object line, and a tool call always
// carries a non-null id; reading only the envelope answers the same. The socket's request
// reader runs on the same bytes.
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
    // The socket reads the raw bytes with the scan: it accepts what the parse accepts.
    const std::optional<AgentCall> received = AgentCall::received(line);
    if (received.has_value() != AgentCall::fromLine(line).has_value()) std::abort();
    if (received && (!received->request || *received->request != json::parse(received->message))) std::abort();
    // The bridge hands the classifier valid UTF-8 (invalid bytes become U+FFFD).
    if (!Text::isValidUTF8(line)) line = Text::toUTF8(Text::toUTF16(line));

    // The bridge reads the envelope alone, and must answer as the whole request would.
    const std::optional<json> envelope = MCPMessage::envelope(line);
    if (envelope.has_value() != MCPMessage::object(line).has_value()) std::abort();
    if (AgentTools::clientNameFromMessage(envelope) != AgentTools::clientName(line)) std::abort();
    AgentTools::call(line);
    const AgentTools::Local local = AgentTools::local(line);
    const AgentTools::Local fromEnvelope = AgentTools::localFromMessage(envelope, line);
    if (local.index() != fromEnvelope.index()) std::abort();
    if (const auto* reply = std::get_if<AgentTools::Reply>(&local)) {
        if (reply->bytes != std::get<AgentTools::Reply>(fromEnvelope).bytes) std::abort();
        const std::optional<json> object = MCPMessage::object(reply->bytes);
        if (!object || !object->contains("jsonrpc") || reply->bytes.find('\n') != std::string::npos) std::abort();
    } else if (const auto* call = std::get_if<AgentTools::Call>(&local)) {
        if (call->id.value().is_null() || call->id != std::get<AgentTools::Call>(fromEnvelope).id) std::abort();
    }
    if (const std::optional<AgentCall> call = AgentCall::fromLine(line)) {
        if (!MCPMessage::object(call->message)) std::abort();
        if (call->line().find('\n') != std::string::npos) std::abort();
    }
    return 0;
}
