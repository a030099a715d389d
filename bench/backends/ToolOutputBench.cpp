#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "backends/ClaudeCodeClient.h"
#include "system/Subprocess.h"

// What a command-line model tool prints is read as lines as it comes. One line of 25, 50 and
// 100 MB, printed by `tr` in the pipe's pieces, is split by the stream's reader (time should
// grow with the line, as the anchor's does: the same output read whole, unsplit, by the plain
// run); and a tool that prints one endless line is stopped at the reply cap (64 MB).

namespace {

using namespace nivlet;

const std::filesystem::path shell = "/bin/sh";

std::string oneLine(std::int64_t megabytes) {
    return "head -c " + std::to_string(megabytes << 20) + " /dev/zero | tr '\\0' a; echo";
}

void BM_StreamOneLongLine(benchmark::State& state) {
    const std::string script = oneLine(state.range(0));
    std::size_t longest = 0;
    for (auto _ : state)
        Subprocess::stream(shell, {"-c", script}, std::nullopt, std::nullopt, {}, 600,
                           [&](const Bytes& line) { longest = std::max(longest, line.size()); });
    state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
    state.counters["line"] = static_cast<double>(longest);
}
BENCHMARK(BM_StreamOneLongLine)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RunOneLongLineAnchor(benchmark::State& state) {
    const std::string script = oneLine(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Subprocess::run(shell, {"-c", script}, std::nullopt, std::nullopt, {}, 600).stdout.size());
    state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}
BENCHMARK(BM_RunOneLongLineAnchor)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ToolStoppedAtTheReplyCap(benchmark::State& state) {
    std::string folder = (std::filesystem::temp_directory_path() / "nivlet-bench-tool-XXXXXX").string();
    if (!::mkdtemp(folder.data())) return state.SkipWithError("no temporary folder");
    const std::filesystem::path tool = std::filesystem::path(folder) / "claude";
    std::ofstream(tool) << "#!/bin/sh\ncat > /dev/null\nexec tr '\\0' a < /dev/zero\n";
    ::chmod(tool.c_str(), 0755);
    const ClaudeCodeClient client(ClaudeCodeTool{tool});
    ModelRequest request;
    request.model = "claude-sonnet-5-5";
    request.prompt = "Say everything.";
    request.effort = "low";
    request.timeout = 600;
    for (auto _ : state) {
        try {
            client.stream(request, [](const ModelEvent&) {});
        } catch (const ModelError&) {
            continue;  // stopped at the cap, as it should be
        }
        state.SkipWithError("the run was not stopped");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(ModelRequest::maxReplyBytes));
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ToolStoppedAtTheReplyCap)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
