#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "agent/Bridge.h"
#include "system/AppIdentity.h"
#include "system/AppSupport.h"

namespace nivlet::bench {

namespace fs = std::filesystem;

// A program spoken to over its stdin and stdout, one line per message.
class Peer {
public:
    Peer(const std::vector<std::string>& argv, const std::vector<std::string>& environment, const fs::path& folder) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        std::vector<std::string> words = argv, env = environment;
        std::vector<char*> args, envp;
        for (auto& w : words) args.push_back(w.data());
        for (auto& e : env) envp.push_back(e.data());
        args.push_back(nullptr);
        envp.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    Peer(Peer&& other) noexcept
        : pid_(std::exchange(other.pid_, -1)), input_(std::exchange(other.input_, -1)),
          output_(std::exchange(other.output_, -1)), pending_(std::move(other.pending_)),
          last_(std::move(other.last_)) {}
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    // Closing its stdin ends the peer; it is waited for.
    ~Peer() {
        if (input_ >= 0) ::close(input_);
        if (output_ >= 0) ::close(output_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    bool running() const { return pid_ > 0; }
    // The CPU time the peer's process has used so far (user and system), in seconds.
    double cpuSeconds() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t end = text.rfind(')');  // the command name may hold blanks
        if (end == std::string::npos) return 0;
        std::istringstream fields(text.substr(end + 2));
        std::string field;
        double user = 0, system = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) user = std::stod(field);
            if (i == 15) system = std::stod(field);
        }
        return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    // The last line `exchange` read.
    const std::string& lastReply() const { return last_; }

    // Writes the lines and reads until `replies` lines have come back.
    bool exchange(const std::string& lines, int replies) {
        if (!writeAll(input_, lines)) return false;
        while (replies > 0) {
            std::size_t end;
            while ((end = pending_.find('\n')) != std::string::npos && replies > 0) {
                last_ = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                --replies;
            }
            if (replies == 0) break;
            char buffer[65536];
            const ssize_t got = ::read(output_, buffer, sizeof buffer);
            if (got <= 0) return false;
            pending_.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1, output_ = -1;
    std::string pending_;
    std::string last_;
};

// The initialize request both peers are opened with.
inline const std::string initialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
    "\n";

// A temporary XDG_DATA_HOME with the support folder made inside it, removed at the end.
struct SupportFolder {
    fs::path data;
    fs::path support;

    explicit SupportFolder(std::string pattern) {
        pattern += "XXXXXX";
        data = ::mkdtemp(pattern.data());
        support = AppSupport::standardDirectory(AppIdentity::current(), data);
        fs::create_directories(support);
    }
    ~SupportFolder() { fs::remove_all(data); }

    // nivlet-mcp of this build, finding its app through this folder.
    Peer bridge() const {
        return Peer({NIVLET_BINARY_DIR "/bridge/nivlet-mcp"},
                    {"HOME=" + data.string(), "XDG_DATA_HOME=" + data.string()}, data);
    }
};

// The SDK's stdio server (tests/mcp-client/server.mjs) with `arguments`, already past initialize;
// nothing when the SDK is not installed or the server did not answer, the reason in the skipped run.
inline std::optional<Peer> anchorServer(benchmark::State& state, const std::vector<std::string>& arguments) {
    const fs::path folder = fs::path(NIVLET_SOURCE_DIR) / "tests/mcp-client";
    if (!fs::exists(folder / "node_modules/@modelcontextprotocol/sdk")) {
        state.SkipWithError("the MCP SDK is not installed (scripts/install-deps)");
        return std::nullopt;
    }
    std::vector<std::string> argv{"node", (folder / "server.mjs").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::optional<Peer> anchor(std::in_place, argv,
                               std::vector<std::string>{"PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH")
                                                                                                 : "/usr/bin:/bin")},
                               folder);
    if (!anchor->running() || !anchor->exchange(initialize, 1)) {
        state.SkipWithError("the SDK server did not start");
        return std::nullopt;
    }
    return anchor;
}

// Times each iteration's exchange with nivlet-mcp, then the same with the anchor, and sets the
// counters of both rates and their ratio (above 1: nivlet-mcp is faster).
inline void timeBoth(benchmark::State& state, Peer& ours, Peer& anchor, const std::string& lines, int replies) {
    using clock = std::chrono::steady_clock;
    clock::duration oursTime{}, anchorTime{};
    const double oursCpu = ours.cpuSeconds(), anchorCpu = anchor.cpuSeconds();
    for (auto _ : state) {
        const auto start = clock::now();
        if (!ours.exchange(lines, replies)) state.SkipWithError("nivlet-mcp stopped answering");
        const auto middle = clock::now();
        if (!anchor.exchange(lines, replies)) state.SkipWithError("the SDK server stopped answering");
        oursTime += middle - start;
        anchorTime += clock::now() - middle;
    }
    const double n = static_cast<double>(state.iterations());
    const double oursPerSecond = n / std::chrono::duration<double>(oursTime).count();
    const double anchorPerSecond = n / std::chrono::duration<double>(anchorTime).count();
    state.counters["nivlet_per_s"] = oursPerSecond;
    state.counters["sdk_per_s"] = anchorPerSecond;
    state.counters["ratio"] = oursPerSecond / anchorPerSecond;
    // The processes' own CPU per exchange (clock ticks: meaningful over many iterations).
    state.counters["nivlet_cpu_ms"] = (ours.cpuSeconds() - oursCpu) * 1000 / n;
    state.counters["sdk_cpu_ms"] = (anchor.cpuSeconds() - anchorCpu) * 1000 / n;
}

}  // namespace nivlet::bench
