// A stand-in for the app in end-to-end tests: serves the agent socket of the support
// folder and answers each tool call with a tool result whose text is the JSON of what
// arrived (working folder, client, tool name and arguments). Ends on SIGTERM or SIGINT,
// or after NIVLET_FAKE_APP_LIFETIME seconds when that is set. A call of the tool named by
// NIVLET_FAKE_APP_DIES_ON kills it before it answers, as a crash after the work was done would.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

#include "agent/AgentSocket.h"
#include "agent/AgentTools.h"
#include "agent/AgentWire.h"
#include "agent/MCPMessage.h"
#include "system/AppSupport.h"

int main() {
    using namespace nivlet;
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGTERM);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const char* diesOn = std::getenv("NIVLET_FAKE_APP_DIES_ON");
    AgentSocket server(AgentWire::socketPath(AppSupport::directory()), [diesOn](const AgentCall& call) {
        const std::optional<AgentTools::ToolCall> tool = AgentTools::call(call.message);
        if (!tool) return MCPMessage::failure(-32602, "Not a tool call", std::nullopt);
        if (diesOn && tool->name == diesOn) ::kill(::getpid(), SIGKILL);
        json seen{{"tool", tool->name}, {"arguments", tool->arguments}};
        seen["cwd"] = call.cwd ? json(*call.cwd) : json(nullptr);
        seen["client"] = call.client ? json(*call.client) : json(nullptr);
        return MCPMessage::toolResult(MCPMessage::encode(seen), false, tool->id);
    });
    try {
        std::filesystem::create_directories(AppSupport::directory());
        server.start();
    } catch (const std::exception& error) {
        std::cerr << "nivlet-fake-app: " << error.what() << "\n";
        return 1;
    }
    if (const char* lifetime = std::getenv("NIVLET_FAKE_APP_LIFETIME")) alarm(static_cast<unsigned>(std::atoi(lifetime)));
    int received = 0;
    sigwait(&stopping, &received);
    server.stop();
    return 0;
}
