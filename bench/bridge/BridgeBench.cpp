// Round trips per second through nivlet-mcp, run beside the same exchange with a minimal
// stdio MCP server built on the MCP TypeScript SDK (tests/mcp-client/server.mjs), in one
// run. Each iteration times one exchange with each; the counters give both rates and
// their ratio (above 1: nivlet-mcp is faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include "agent/AgentSocket.h"
#include "agent/AgentWire.h"
#include "agent/Bridge.h"
#include "agent/MCPMessage.h"
#include "system/AppSupport.h"
#include "Peer.h"

namespace {

using namespace nivlet;
using bench::Peer;
namespace fs = std::filesystem;

const std::string initialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
    "\n";
const std::string toolsList = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})" "\n";
const std::string toolCall =
    R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"list_projects","arguments":{}}})" "\n";

void compare(benchmark::State& state, const std::string& lines, int replies) {
    std::signal(SIGPIPE, SIG_IGN);
    const fs::path mcpClient = fs::path(NIVLET_SOURCE_DIR) / "tests/mcp-client";
    if (!fs::exists(mcpClient / "node_modules/@modelcontextprotocol/sdk")) {
        state.SkipWithError("the MCP SDK is not installed (scripts/install-deps)");
        return;
    }
    // A support folder of its own with a trivial app on its agent socket.
    char pattern[] = "/tmp/nivlet-bench-XXXXXX";
    const fs::path data = ::mkdtemp(pattern);
    const fs::path support = AppSupport::standardDirectory(AppIdentity::current(), data);
    fs::create_directories(support);
    AgentSocket app(AgentWire::socketPath(support), [](const AgentCall&) {
        return MCPMessage::toolResult("[]", false, json(2));
    });
    app.start();
    {
        Peer bridge({NIVLET_BINARY_DIR "/bridge/nivlet-mcp"},
                    {"HOME=" + data.string(), "XDG_DATA_HOME=" + data.string()}, data);
        Peer anchor({"node", (mcpClient / "server.mjs").string()},
                    {"PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")}, mcpClient);
        if (!bridge.running() || !anchor.running() || !anchor.exchange(initialize, 1)) {
            state.SkipWithError("a peer did not start");
        } else {
            bench::timeBoth(state, bridge, anchor, lines, replies);
        }
    }
    app.stop();
    fs::remove_all(data);
}

void BridgeInitializeAndToolsList(benchmark::State& state) { compare(state, initialize + toolsList, 2); }
void BridgeToolCall(benchmark::State& state) { compare(state, toolCall, 1); }

BENCHMARK(BridgeInitializeAndToolsList)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BridgeToolCall)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
