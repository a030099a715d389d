// Agent tool calls per second through nivlet-mcp and nivlet-app over a real library, run
// beside a minimal stdio MCP server built on the MCP TypeScript SDK that answers the same
// text from memory (tests/mcp-client/server.mjs), in one run. The library holds 3,000
// documents in 30 projects (half of them in folders) and one long document of 4,000
// paragraphs, of which get_document returns the first page of about 60,000 characters;
// AppSmallCall lists the projects of an empty library.
// The counters give both rates and their ratio (above 1: the app is faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "agent/MCPMessage.h"
#include "library/LibraryStore.h"
#include "Peer.h"

namespace {

using namespace nivlet;
using bench::Peer;
namespace fs = std::filesystem;

constexpr Date appNow = 800'000'000;

// The library of the benchmark; returns the long document's id.
UUID fillLibrary(const fs::path& support) {
    LibraryStore store(support / "library.sqlite", [] { return appNow; });
    for (int p = 0; p < 30; ++p) {
        const Project project = store.createProject("Project " + std::to_string(p), 0, appNow);
        const UUID folder = store.createFolder("Notes", project.id, std::nullopt, appNow).id;
        for (int d = 0; d < 100; ++d) {
            const Document document(UUID::random(), "Paper " + std::to_string(d), Source(Source::Kind::file), appNow,
                                    {Block("b1", Block::Kind::paragraph(), {Run("The moon pulls the sea.")})});
            store.save(LibraryEntry(document, 0, std::nullopt, std::nullopt), project.id);
            if (d % 2 == 0) store.moveDocument(document.id, project.id, folder);
        }
    }
    std::vector<Block> blocks;
    for (int b = 1; b <= 4000; ++b)
        blocks.emplace_back("b" + std::to_string(b), Block::Kind::paragraph(),
                            std::vector<Run>{Run("Paragraph " + std::to_string(b) +
                                                 " of a long report, which an agent reads a page at a time.")});
    const Document report(UUID::random(), "Long report", Source(Source::Kind::file), appNow, std::move(blocks));
    store.save(LibraryEntry(report, 0, std::nullopt, std::nullopt));
    return report.id;
}

// Ends the nivlet-app that the bridge started for the support folder under `data`.
void stopApp(const fs::path& data) {
    const std::string marker = "XDG_DATA_HOME=" + data.string();
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || name != "nivlet-app") continue;
        std::ifstream environ(entry.path() / "environ");
        std::string variable;
        while (std::getline(environ, variable, '\0'))
            if (variable == marker) ::kill(std::stoi(entry.path().filename().string()), SIGTERM);
    }
}

std::string appToolCall(const std::string& tool, const json& arguments) {
    return MCPMessage::encode(json{{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/call"},
                                   {"params", {{"name", tool}, {"arguments", arguments}}}}) + "\n";
}

void appCompare(benchmark::State& state, const std::string& tool, const json& arguments,
             const bench::SupportFolder& folder) {
    const std::string call = appToolCall(tool, arguments);
    Peer bridge = folder.bridge();
    // The first call starts the app; its reply is what the anchor will answer from memory.
    if (!bridge.running() || !bridge.exchange(bench::initialize + call, 2)) {
        state.SkipWithError("nivlet-mcp did not answer");
        return;
    }
    const std::optional<json> reply = MCPMessage::object(bridge.lastReply());
    if (!reply || !reply->contains("result") || reply->at("result").value("isError", true)) {
        std::fprintf(stderr, "reply: %s\n", bridge.lastReply().substr(0, 300).c_str());
        state.SkipWithError("the app did not answer");
        return;
    }
    const fs::path answer = folder.data / (tool + ".txt");
    std::ofstream(answer) << reply->at("result").at("content").at(0).at("text").get<std::string>();
    std::optional<Peer> anchor = bench::anchorServer(state, {tool, answer.string()});
    if (!anchor) return;
    bench::timeBoth(state, bridge, *anchor, call, 1);
    state.counters["reply_bytes"] = static_cast<double>(bridge.lastReply().size());
}

// `prepare` fills the support folder's library and gives the call's arguments.
void run(benchmark::State& state, const std::string& tool, const std::function<json(const fs::path&)>& prepare) {
    std::signal(SIGPIPE, SIG_IGN);
    const bench::SupportFolder folder("/tmp/nivlet-bench-app-");
    appCompare(state, tool, prepare(folder.support), folder);
    stopApp(folder.data);
    // The app removes its socket and closes the library before it ends.
    for (int wait = 0; wait < 100 && fs::exists(folder.support / "agent.sock"); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void AppListProjects(benchmark::State& state) {
    run(state, "list_projects", [](const fs::path& support) {
        fillLibrary(support);
        return json::object();
    });
}
void AppGetDocument(benchmark::State& state) {
    run(state, "get_document",
        [](const fs::path& support) { return json{{"document", fillLibrary(support).string()}}; });
}
// The smallest call: the whole way through both processes with next to no work in the app.
void AppSmallCall(benchmark::State& state) {
    run(state, "list_projects", [](const fs::path&) { return json::object(); });
}

BENCHMARK(AppListProjects)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(AppGetDocument)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(AppSmallCall)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
