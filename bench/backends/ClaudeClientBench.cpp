#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "backends/ClaudeClient.h"
#include "support/LoopbackHTTPServer.h"
#include "system/Subprocess.h"

// A Messages API answer of 10,000 content blocks from a server on the loopback interface:
// the client's request, transfer, reading of the blocks and decoding of the joined text, beside
// the curl command receiving the same answer from the same server in the same run.

namespace {

using namespace nivlet;
using test::LoopbackHTTPServer;

const std::string& answer() {
    static const std::string body = [] {
        json content = json::array();
        content.push_back({{"type", "text"}, {"text", "{\"answer\": \""}});
        for (int i = 0; i < 9'998; ++i) content.push_back({{"type", "text"}, {"text", "piece " + std::to_string(i) + " "}});
        content.push_back({{"type", "text"}, {"text", "\"}"}});
        return LoopbackHTTPServer::response(200, json{{"content", content}, {"stop_reason", "end_turn"}}.dump());
    }();
    return body;
}

LoopbackHTTPServer& server() {
    static LoopbackHTTPServer running([](auto&, std::size_t) { return LoopbackHTTPServer::Reply{answer()}; });
    return running;
}

ModelRequest request() {
    ModelRequest made;
    made.model = "claude-sonnet-5-5";
    made.system = "You answer.";
    made.prompt = "Say a lot.";
    made.effort = "low";
    made.maxTokens = 64000;
    made.timeout = 60;
    return made;
}

void BM_MessagesAPITenThousandBlocks(benchmark::State& state) {
    ClaudeClient client("bench-key", std::make_shared<HTTPSession>(), 1.0);
    client.base(server().base(), true);
    std::size_t size = 0;
    for (auto _ : state) benchmark::DoNotOptimize(size = client.complete(request()).text.size());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(answer().size()));
    state.counters["text"] = static_cast<double>(size);
}
BENCHMARK(BM_MessagesAPITenThousandBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MessagesAPICurlAnchor(benchmark::State& state) {
    const OutgoingHTTPRequest made = ClaudeClient("bench-key", HTTPSession::shared(), 1.0).base(server().base(), true).makeRequest(request());
    std::vector<std::string> arguments = {"-s", "-o", "/dev/null", "-X", "POST", "--data-binary", made.body};
    for (const auto& [name, value] : made.headers) arguments.insert(arguments.end(), {"-H", name + ": " + value});
    arguments.push_back(made.url);
    for (auto _ : state) {
        const auto output = Subprocess::run("/usr/bin/curl", arguments, std::nullopt, std::nullopt, {}, 60);
        if (output.status != 0) state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(answer().size()));
}
BENCHMARK(BM_MessagesAPICurlAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
