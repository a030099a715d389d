// nivlet-mcp as an agent starts it: a child process talking over pipes, with a test app
// on the agent socket of a temporary support folder.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "agent/AgentSocket.h"
#include "agent/AgentWire.h"
#include "agent/Bridge.h"
#include "agent/MCPMessage.h"
#include "platform/Json.h"
#include "support/TempFolder.h"
#include "system/AppIdentity.h"
#include "system/AppSupport.h"

namespace nivlet::bridge_process_test {
namespace {

namespace fs = std::filesystem;

struct Exchange {
    std::string output;
    int status = -1;
};

// Starts `program` in `folder` with exactly `environment`, writes `input` to its stdin,
// closes it and collects stdout until the program ends.
Exchange runProgram(const fs::path& program, const fs::path& folder, const std::vector<std::string>& environment,
                    const std::string& input) {
    int in[2], out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> env = environment;
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string name = program.filename().string();
    char* argv[] = {name.data(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    std::thread feeder([&] {
        writeAll(in[1], input);
        ::close(in[1]);
    });
    Exchange exchange;
    char buffer[65536];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) exchange.output.append(buffer, got);
    ::close(out[0]);
    feeder.join();
    int status = 0;
    ::waitpid(pid, &status, 0);
    exchange.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exchange;
}

std::vector<json> lines(const std::string& output) {
    std::vector<json> replies;
    std::size_t start = 0;
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        replies.push_back(json::parse(output.substr(start, end - start)));
    }
    EXPECT_EQ(start, output.size()) << "every reply ends with a line feed";
    return replies;
}

std::string toolText(const json& reply) { return reply["result"]["content"][0]["text"]; }

const std::string toolCall =
    R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"list_projects","arguments":{"project":"a/b"}}})";

// A copy of nivlet-mcp in a folder of its own, beside a `nivlet-app` script that records
// each start and may go on to run the stand-in app.
struct LaunchRig {
    test::TempFolder temp;
    fs::path bin = temp.path() / "bin";
    fs::path log = temp.path() / "launches.log";
    fs::path bridge = bin / "nivlet-mcp";
    fs::path pidFile = temp.path() / "app.pid";

    explicit LaunchRig(bool startsApp) {
        fs::create_directories(bin);
        fs::copy_file(NIVLET_MCP_PATH, bridge);
        std::ofstream script(bin / "nivlet-app");
        script << "#!/bin/sh\necho \"$*\" >> '" << log.string() << "'\n";
        if (startsApp) {
            script << "echo $$ > '" << pidFile.string() << "'\n"
                   << "NIVLET_FAKE_APP_LIFETIME=20 exec '" << NIVLET_FAKE_APP_PATH << "'\n";
        }
        script.close();
        fs::permissions(bin / "nivlet-app", fs::perms::owner_all);
    }
    std::vector<std::string> environment() const {
        return {"HOME=" + temp.path().string(), "XDG_DATA_HOME=" + (temp.path() / "data").string(), "PATH=/usr/bin:/bin"};
    }
    std::vector<std::string> launches() const {
        std::ifstream in(log);
        std::vector<std::string> recorded;
        for (std::string line; std::getline(in, line);) recorded.push_back(line);
        return recorded;
    }
};

// Every build finds its support folder in $XDG_DATA_HOME; only debug builds honour the
// override (and the shortened timing that goes with it).
TEST(BridgeProcessTest, LocalAnswersAndAForwardedCall) {
    test::TempFolder temp;
    const fs::path support = temp.path() / "data" / std::string(AppIdentity::current().supportFolder());
    fs::create_directories(support);
    std::mutex mutex;
    std::vector<AgentCall> calls;
    const std::string appReply = R"({"jsonrpc":"2.0","id":7,"result":{"content":[],"odd":"a/b \u00e9"}})";
    AgentSocket app(AgentWire::socketPath(support), [&](const AgentCall& call) {
        std::lock_guard guard(mutex);
        calls.push_back(call);
        return appReply;
    });
    app.start();
    const std::string input = R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","clientInfo":{"name":"e2e-agent"}}})"
                              "\n" R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
                              "\n" R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"
                              "\n" R"({"jsonrpc":"2.0","id":2,"method":"ping"})"
                              "\n" + toolCall + "\n";
    const Exchange exchange =
        runProgram(NIVLET_MCP_PATH, temp.path(),
                   {"XDG_DATA_HOME=" + (temp.path() / "data").string(), "HOME=" + temp.path().string()}, input);
    EXPECT_EQ(exchange.status, 0);
    const std::vector<json> replies = lines(exchange.output);
    ASSERT_EQ(replies.size(), 4u) << exchange.output;
    EXPECT_EQ(replies[0]["result"]["protocolVersion"], "2025-11-25");
    EXPECT_EQ(replies[1]["result"]["tools"].size(), 9u);
    EXPECT_EQ(replies[2], json::parse(R"({"jsonrpc":"2.0","id":2,"result":{}})"));
    EXPECT_EQ(exchange.output.substr(exchange.output.rfind('\n', exchange.output.size() - 2) + 1), appReply + "\n");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].cwd, fs::canonical(temp.path()).string());
    EXPECT_EQ(calls[0].client, "e2e-agent");
    EXPECT_EQ(json::parse(calls[0].message), json::parse(toolCall));
}

TEST(BridgeProcessTest, NotRunningAfterTheLaunchDeadlineWithOneLaunch) {
    LaunchRig rig(false);
    const Exchange exchange = runProgram(rig.bridge, rig.temp.path(), rig.environment(), toolCall + "\n");
    EXPECT_EQ(exchange.status, 0);
    const std::vector<json> replies = lines(exchange.output);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["id"], 7);
    EXPECT_EQ(replies[0]["result"]["isError"], true);
    EXPECT_EQ(toolText(replies[0]), "Nivlet is not running. Open it, then ask again.");
    EXPECT_EQ(rig.launches(), std::vector<std::string>{"-g -b " NIVLET_RELEASE_BUNDLE_ID});
}

TEST(BridgeProcessTest, LaunchedAppAnswersTheCall) {
    LaunchRig rig(true);
    const Exchange exchange = runProgram(rig.bridge, rig.temp.path(), rig.environment(),
                                         R"({"id":0,"method":"initialize","params":{"clientInfo":{"name":"c"}}})" "\n" +
                                             toolCall + "\n");
    const std::vector<json> replies = lines(exchange.output);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1]["result"]["isError"], false);
    const json seen = json::parse(toolText(replies[1]));
    EXPECT_EQ(seen["tool"], "list_projects");
    EXPECT_EQ(seen["arguments"], json::parse(R"({"project":"a/b"})"));
    EXPECT_EQ(seen["client"], "c");
    EXPECT_EQ(rig.launches().size(), 1u);
    // The stand-in app runs in a session of its own; it is ended by its process id.
    pid_t app = 0;
    std::ifstream(rig.pidFile) >> app;
    ASSERT_GT(app, 0);
    ::kill(app, SIGTERM);
}

// The real app, started by the bridge, stops at start (its support folder holds a folder where
// its lock file goes): the agent is told so, and where the app's log is, as soon as it has ended.
TEST(BridgeProcessTest, AnAppThatStopsAtStartIsReportedWithItsLog) {
    LaunchRig rig(false);
    fs::remove(rig.bin / "nivlet-app");
    fs::create_symlink(NIVLET_APP_PATH, rig.bin / "nivlet-app");
    const fs::path support = rig.temp.path() / "data" / std::string(AppIdentity::current().supportFolder());
    fs::create_directories(support / "nivlet-app.lock");
    std::vector<std::string> environment = rig.environment();
    // Builds that read this wait ten minutes for an app to serve: only the app's end answers sooner.
    environment.push_back("NIVLET_BRIDGE_TIMING=600 0.25 120");
    const Exchange exchange = runProgram(rig.bridge, rig.temp.path(), environment, toolCall + "\n");
    EXPECT_EQ(exchange.status, 0);
    const std::vector<json> replies = lines(exchange.output);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["result"]["isError"], true);
    EXPECT_EQ(toolText(replies[0]), "Nivlet could not be started: nivlet-app stopped as it started (exit status 1). "
                                    "Its log is in the system log; read it with: journalctl -t " NIVLET_RELEASE_BUNDLE_ID);
}

// A page over the line is refused whole, and the agent is told why; a page whose app is killed
// after it received the call may have been kept, and the agent is told how to find out.
TEST(BridgeProcessTest, APageOverTheLineAndAnAppKilledWhilePublishing) {
    LaunchRig rig(true);
    std::vector<std::string> environment = rig.environment();
    environment.push_back("NIVLET_FAKE_APP_DIES_ON=publish_page");
    const auto publish = [](int id, std::size_t bytes) {
        return MCPMessage::encode({{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                                   {"params", {{"name", "publish_page"},
                                               {"arguments", {{"title", "Notes"}, {"markdown", std::string(bytes, 'm')}}}}}});
    };
    const std::string input = publish(1, 20'000'000) + "\n" + toolCall + "\n" + publish(2, 100) + "\n";
    const Exchange exchange = runProgram(rig.bridge, rig.temp.path(), environment, input);
    const std::vector<json> replies = lines(exchange.output);
    ASSERT_EQ(replies.size(), 3u);
    const std::string over = toolText(replies[0]);
    EXPECT_TRUE(over.starts_with("Nivlet could not be reached: system(\"write\", ")) << over;
    EXPECT_TRUE(over.ends_with("). The request was over the 8 MB that one call to Nivlet may carry.")) << over;
    EXPECT_EQ(replies[1]["result"]["isError"], false) << "the app serves on after refusing the page";
    const std::string killed = toolText(replies[2]);
    EXPECT_EQ(replies[2]["id"], 2);
    EXPECT_TRUE(killed.starts_with("Nivlet could not be reached: ")) << killed;
    EXPECT_TRUE(killed.ends_with(". Nivlet received the call but did not answer, so the page may have been published: "
                                 "list_projects shows whether it was."))
        << killed;
    EXPECT_EQ(rig.launches().size(), 1u);
}

TEST(BridgeProcessTest, OverriddenFolderNeverLaunches) {
    LaunchRig rig(false);
    std::vector<std::string> environment = rig.environment();
    environment.push_back("NIVLET_SUPPORT_DIR=" + (rig.temp.path() / "elsewhere").string());
    const Exchange exchange = runProgram(rig.bridge, rig.temp.path(), environment, toolCall + "\n");
    const std::vector<json> replies = lines(exchange.output);
    ASSERT_EQ(replies.size(), 1u);
    // A build that refuses the override says so instead of reaching any app.
    EXPECT_EQ(toolText(replies[0]), AppSupport::honoursOverride ? "Nivlet is not running. Open it, then ask again."
                                                                : "NIVLET_SUPPORT_DIR: only debug builds honour it");
    EXPECT_TRUE(rig.launches().empty());
}

TEST(BridgeProcessTest, AppThatClosesOrNeverAnswers) {
    if (!AppSupport::honoursOverride) GTEST_SKIP() << "shortened timing is read only by builds that honour the override";
    test::TempFolder temp;
    AgentSocket app(AgentWire::socketPath(temp.path()), [](const AgentCall& call) -> std::string {
        if (json::parse(call.message)["id"] == 1) throw std::runtime_error("closes unanswered");
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        return "late";
    });
    app.start();
    const std::string input = R"({"id":1,"method":"tools/call","params":{"name":"x"}})" "\n"
                              R"({"id":2,"method":"tools/call","params":{"name":"x"}})" "\n"
                              R"({"id":3,"method":"ping"})" "\n";
    const Exchange exchange = runProgram(
        NIVLET_MCP_PATH, temp.path(),
        {"NIVLET_SUPPORT_DIR=" + temp.path().string(), "NIVLET_BRIDGE_TIMING=2 0.25 1"}, input);
    const std::vector<json> replies = lines(exchange.output);
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(toolText(replies[0]), "Nivlet could not be reached: closed");
    EXPECT_EQ(toolText(replies[1]), "Nivlet could not be reached: system(\"read\", " + std::to_string(EAGAIN) +
                                        "). Nivlet did not answer within 1 second.");
    EXPECT_EQ(replies[2]["id"], 3);
}

}  // namespace
}  // namespace nivlet::bridge_process_test
