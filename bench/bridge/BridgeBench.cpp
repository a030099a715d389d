// Round trips per second through nivlet-mcp, run beside the same exchange with a minimal
// stdio MCP server built on the MCP TypeScript SDK (tests/mcp-client/server.mjs), in one
// run. Each iteration times one exchange with each; the counters give both rates and
// their ratio (above 1: nivlet-mcp is faster), and each process's own CPU per exchange.
// `BridgeLargeToolCall` sends a publish_page call of about 1 MB.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "agent/AgentSocket.h"
#include "agent/AgentWire.h"
#include "agent/Bridge.h"
#include "agent/MCPMessage.h"
#include "Peer.h"

namespace {

using namespace nivlet;
using bench::Peer;
namespace fs = std::filesystem;

const std::string toolsList = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})" "\n";
const std::string bridgeToolCall =
    R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"list_projects","arguments":{}}})" "\n";

// A publish_page call carrying about 1 MB of Markdown, the largest call an agent makes.
std::string largeToolCall() {
    std::string markdown;
    for (int paragraph = 0; markdown.size() < 1'000'000; ++paragraph)
        markdown += "Paragraph " + std::to_string(paragraph) + " says \"what the tide does\" at length.\n\n";
    return MCPMessage::encode(json{{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/call"},
                                   {"params", {{"name", "publish_page"}, {"arguments", {{"markdown", markdown}}}}}}) +
           "\n";
}

void bridgeCompare(benchmark::State& state, const std::string& lines, int replies,
                   const std::vector<std::string>& anchorArguments = {}) {
    std::signal(SIGPIPE, SIG_IGN);
    std::optional<Peer> anchor = bench::anchorServer(state, anchorArguments);
    if (!anchor) return;
    // A support folder of its own with a trivial app on its agent socket.
    const bench::SupportFolder folder("/tmp/nivlet-bench-");
    AgentSocket app(AgentWire::socketPath(folder.support), [](const AgentCall&) {
        return MCPMessage::toolResult("[]", false, json(2));
    });
    app.start();
    {
        Peer bridge = folder.bridge();
        if (!bridge.running()) {
            state.SkipWithError("nivlet-mcp did not start");
        } else {
            bench::timeBoth(state, bridge, *anchor, lines, replies);
        }
    }
    app.stop();
}

void BridgeInitializeAndToolsList(benchmark::State& state) { bridgeCompare(state, bench::initialize + toolsList, 2); }
void BridgeToolCall(benchmark::State& state) { bridgeCompare(state, bridgeToolCall, 1); }
void BridgeLargeToolCall(benchmark::State& state) { bridgeCompare(state, largeToolCall(), 1, {"publish_page"}); }

BENCHMARK(BridgeInitializeAndToolsList)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BridgeToolCall)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BridgeLargeToolCall)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
