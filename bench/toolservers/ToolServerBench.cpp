// Tool calls per second through the library's local tool server, from the MCP TypeScript SDK's
// own client over HTTP, beside the SDK's own Streamable HTTP server (stateless, answering from
// memory) in the same run: 1,000 tools/list calls and 1,000 search calls a run, over a library
// of 2,000 documents. Then wrk's requests per second and 99th-percentile latency of tools/list
// against our server alone (skipped when wrk is not installed). Nothing prints the session's URL.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "../bridge/Peer.h"
#include "HarbourNotes.h"
#include "toolservers/LibraryToolServer.h"
#include "toolservers/LibraryToolSession.h"
#include "library/LibraryEntry.h"
#include "library/LibraryStore.h"
#include "system/Subprocess.h"

namespace {

using namespace nivlet;
using bench::Peer;
namespace fs = std::filesystem;

constexpr Date serverNow = 800'000'000;
constexpr int calls = 1'000;

struct Setting {
    fs::path folder;
    std::unique_ptr<LibraryStore> store;
    std::shared_ptr<LibraryToolSession> session;
    LibraryToolServer server;
    ToolEndpoint endpoint;
    std::optional<Peer> anchor, client;
    std::string anchorURL;

    Setting() {
        std::string pattern = (fs::temp_directory_path() / "tool-server-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        store = std::make_unique<LibraryStore>(folder / "library.sqlite", [] { return serverNow; });
        bench::saveHarbourNotes(*store, 2'000, serverNow);
        session = std::make_shared<LibraryToolSession>(*store, LibraryToolSession::Scope::library(), false,
                                                       std::vector<FolderSource>{});
        session->callLimit = 1'000'000'000;
        endpoint = server.registerSession(session);

        // The anchor answers search with the text our search gives, so both send the same bytes.
        std::ofstream(folder / "answer.txt") << session->call("search", json{{"query", "tide gauge harbour"}}).text;
        const fs::path scripts = fs::path(NIVLET_SOURCE_DIR) / "tests/mcp-client";
        if (!fs::exists(scripts / "node_modules/@modelcontextprotocol/sdk")) return;
        const std::vector<std::string> environment{"PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
        anchor.emplace(std::vector<std::string>{"node", (scripts / "http-bench.mjs").string(), "server",
                                                (folder / "answer.txt").string()},
                       environment, scripts);
        if (anchor->exchange("", 1)) anchorURL = anchor->lastReply();
        client.emplace(std::vector<std::string>{"node", (scripts / "http-bench.mjs").string(), "client"}, environment, scripts);
    }
    ~Setting() {
        client.reset();
        anchor.reset();
        server.unregister(endpoint);
        store.reset();
        fs::remove_all(folder);
    }
};

Setting& setting() {
    static Setting made;
    return made;
}

// One run: `calls` calls of `kind` through the SDK client to our server and to the anchor.
void sdkCalls(benchmark::State& state, const std::string& kind) {
    Setting& s = setting();
    if (!s.client || s.anchorURL.empty()) {
        state.SkipWithError("the MCP SDK is not installed or its server did not start (scripts/install-deps)");
        return;
    }
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        if (!s.client->exchange(s.endpoint.url + " " + kind + " " + std::to_string(calls) + "\n", 1)) {
            state.SkipWithError("the SDK client stopped");
            return;
        }
        ours += std::stod(s.client->lastReply());
        s.client->exchange(s.anchorURL + " " + kind + " " + std::to_string(calls) + "\n", 1);
        theirs += std::stod(s.client->lastReply());
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["ours_calls_per_s"] = calls * runs / (ours / 1e6);
    state.counters["sdk_calls_per_s"] = calls * runs / (theirs / 1e6);
    state.counters["ratio"] = theirs / ours;  // above 1: ours is faster
}

void BM_ToolServerSdkToolsList(benchmark::State& state) { sdkCalls(state, "list"); }
void BM_ToolServerSdkSearch(benchmark::State& state) { sdkCalls(state, "search"); }
BENCHMARK(BM_ToolServerSdkToolsList)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolServerSdkSearch)->Iterations(3)->Unit(benchmark::kMillisecond);

// wrk against our server alone: new connection per request, as the server closes each.
void BM_ToolServerWrk(benchmark::State& state) {
    Setting& s = setting();
    const fs::path wrk = "/usr/bin/wrk";
    if (!fs::exists(wrk)) {
        state.SkipWithError("wrk is not installed (scripts/install-deps)");
        return;
    }
    const fs::path script = s.folder / "post.lua";
    std::ofstream(script) << "wrk.method = \"POST\"\n"
                             "wrk.body = '{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/list\"}'\n"
                             "wrk.headers[\"Content-Type\"] = \"application/json\"\n";
    for (auto _ : state) {
        const Subprocess::Output output = Subprocess::run(
            wrk, {"-t2", "-c16", "-d5s", "--latency", "-s", script.string(), s.endpoint.url}, std::nullopt, std::nullopt,
            {}, 60);
        const std::string text(output.stdout.begin(), output.stdout.end());
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string first, value;
            words >> first >> value;
            if (first == "Requests/sec:") state.counters["requests_per_s"] = std::stod(value);
            if (first == "99%" && !value.empty()) {
                const double scale = value.ends_with("us") ? 0.001 : value.ends_with("ms") ? 1 : 1000;
                state.counters["p99_ms"] = std::stod(value) * scale;
            }
        }
    }
}
BENCHMARK(BM_ToolServerWrk)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
