#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "agent/AgentSocket.h"
#include "agent/AgentWire.h"
#include "agent/Bridge.h"
#include "agent/MCPMessage.h"
#include "platform/Error.h"
#include "support/TempFolder.h"

namespace nivlet::bridge_test {
namespace {

using namespace std::chrono_literals;

// A bridge wired to a temporary support folder, a recording launcher and short timing.
struct Rig {
    test::TempFolder temp;
    std::mutex mutex;
    std::vector<std::vector<std::string>> launches;
    std::function<void()> onLaunch;
    std::shared_ptr<Launcher::Started> started = std::make_shared<Launcher::Started>();
    Bridge::Settings settings;

    Rig() {
        settings.workingFolder = "/work/project";
        settings.bundleID = "app.nivlet.Nivlet";
        settings.support = [this] { return temp.path(); };
        settings.launch = [this](const std::vector<std::string>& arguments) {
            std::lock_guard guard(mutex);
            launches.push_back(arguments);
            if (onLaunch) onLaunch();
            return started;
        };
        settings.timing = {600ms, 50ms, 1};
    }
    std::string socketPath() const { return AgentWire::socketPath(temp.path()); }
};

std::string toolText(const std::string& reply) { return json::parse(reply)["result"]["content"][0]["text"]; }

// Runs the loop over `input` and returns what it wrote.
std::string runLoop(Bridge& bridge, const std::string& input, int* status = nullptr) {
    int in[2], out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    std::thread feeder([&] {
        writeAll(in[1], input);
        ::close(in[1]);
    });
    std::string output;
    std::thread drainer([&] {
        char buffer[65536];
        for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, got);
    });
    const int result = bridge.run(in[0], out[1]);
    ::close(out[1]);
    feeder.join();
    drainer.join();
    ::close(in[0]);
    ::close(out[0]);
    if (status) *status = result;
    return output;
}

const std::string parseError = R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})";

TEST(BridgeTest, StdinLoopFraming) {
    Rig rig;
    Bridge bridge(rig.settings);
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    const std::string pong = R"({"id":1,"jsonrpc":"2.0","result":{}})";
    const struct {
        std::string input;
        std::string output;
    } cases[] = {
        {"\n\n" + ping + "\n", pong + "\n"},
        {"   \n", parseError + "\n"},
        {ping + "\r\n" + ping, pong + "\n" + pong + "\n"},
        {"[" + ping + "]\n" + ping + "\n", parseError + "\n" + pong + "\n"},
        {"{oops\n" + ping + "\n", parseError + "\n" + pong + "\n"},
        {"{\"id\":\"\xff\",\"method\":\"ping\"}\n", "{\"id\":\"\xef\xbf\xbd\",\"jsonrpc\":\"2.0\",\"result\":{}}\n"},
        {R"({"id":)" + std::string(200000, '[') + std::string(200000, ']') + R"(,"method":"ping"})" "\n" + ping + "\n",
         parseError + "\n" + pong + "\n"},
        {R"({"method":"ping"})" "\n" R"({"id":null,"method":"tools/call"})" "\n", ""},
        // Nothing but white space may follow the value: not a NUL and what comes after it.
        {ping + std::string(1, '\0') + "garbage\n" + ping + "\n", parseError + "\n" + pong + "\n"},
        {ping + " \t\n", pong + "\n"},
        {R"({"id":1,"method":"initialize","params":{"clientInfo":{"name":"c"}}})", ""},  // cut below
        {"", ""},
    };
    for (const auto& c : cases) {
        int status = -1;
        const std::string output = runLoop(bridge, c.input, &status);
        EXPECT_EQ(status, 0);
        if (c.input.find("initialize") != std::string::npos) {
            EXPECT_EQ(output.back(), '\n');  // a last line without a line feed is still answered
            EXPECT_EQ(output.find('\n'), output.size() - 1);
            continue;
        }
        EXPECT_EQ(output, c.output) << c.input.substr(0, 60);
    }
}

TEST(BridgeTest, HugeLinesAreAnsweredWithoutStoppingTheLoop) {
    Rig rig;
    Bridge bridge(rig.settings);
    const std::string ping = R"({"id":2,"method":"ping"})";
    const std::string huge = "\"" + std::string(Bridge::maxInputLine + 10, 'x') + "\"";
    EXPECT_EQ(runLoop(bridge, huge + "\n" + ping + "\n"), parseError + "\n" + R"({"id":2,"jsonrpc":"2.0","result":{}})" "\n");
    const std::string big = R"({"id":3,"method":"ping","pad":")" + std::string(9 << 20, 'p') + "\"}\n";
    EXPECT_EQ(runLoop(bridge, big), R"({"id":3,"jsonrpc":"2.0","result":{}})" "\n");
    // Lines that only a tree many times their size could hold are refused early, whether or
    // not their top level is an object.
    std::string empties = "[]";
    while (empties.size() < (8u << 20)) empties += ",[]";
    EXPECT_EQ(runLoop(bridge, empties + "\n" + ping + "\n"), parseError + "\n" + R"({"id":2,"jsonrpc":"2.0","result":{}})" "\n");
    EXPECT_EQ(runLoop(bridge, R"({"id":4,"method":"ping","pad":[)" + empties + "]}\n"), parseError + "\n");
}

TEST(BridgeTest, InputWithoutBlockingIsWaitedFor) {
    Rig rig;
    Bridge bridge(rig.settings);
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::fcntl(in[0], F_SETFL, ::fcntl(in[0], F_GETFL) | O_NONBLOCK), 0);
    std::thread feeder([&] {
        std::this_thread::sleep_for(200ms);  // nothing to read at first: not the end of input
        writeAll(in[1], R"({"id":1,"method":"ping"})" "\n");
        ::close(in[1]);
    });
    EXPECT_EQ(bridge.run(in[0], out[1]), 0);
    feeder.join();
    ::close(out[1]);
    char buffer[256];
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0), R"({"id":1,"jsonrpc":"2.0","result":{}})" "\n");
    ::close(in[0]);
    ::close(out[0]);
}

TEST(BridgeTest, WorkingFolderThatIsNotUTF8IsRefusedNotEmptied) {
    Rig rig;
    rig.settings.workingFolder = "/work/caf\xe9";
    std::atomic<int> calls{0};
    AgentSocket app(rig.socketPath(), [&](const AgentCall&) {
        ++calls;
        return std::string("answered");
    });
    app.start();
    Bridge bridge(rig.settings);
    const std::string reply =
        bridge.forward(R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get_notes"}})", 7);
    EXPECT_EQ(json::parse(reply)["result"]["isError"], true);
    EXPECT_EQ(toolText(reply), std::string(Bridge::workingFolderText) + "/work/caf\uFFFD");
    EXPECT_EQ(calls.load(), 0);

    // Whatever reaches the line keeps the request: stray bytes become U+FFFD, never "{}".
    const AgentCall call{"/work/caf\xe9", "agent\xff", R"({"id":1,"method":"tools/call"})"};
    const json line = json::parse(call.line());
    EXPECT_EQ(line["message"]["id"], 1);
    EXPECT_EQ(line["cwd"], "/work/caf\uFFFD");
    EXPECT_EQ(line["client"], "agent\uFFFD");
}

TEST(BridgeTest, ForwardedCallCarriesWorkingFolderAndLastClientName) {
    Rig rig;
    std::mutex mutex;
    std::vector<AgentCall> calls;
    AgentSocket app(rig.socketPath(), [&](const AgentCall& call) {
        std::lock_guard guard(mutex);
        calls.push_back(call);
        return std::string(" not json, and a/slash \t");
    });
    app.start();
    Bridge bridge(rig.settings);
    const std::string call = R"({"jsonrpc":"2.0","id":"c1","method":"tools/call","params":{"name":"get_notes"}})";
    const std::string input =
        R"({"id":0,"method":"initialize","params":{"clientInfo":{"name":"first"}}})" "\n" + call + "\n" +
        R"({"method":"initialize","params":{"clientInfo":{"name":" second "}}})" "\n" +
        R"({"id":1,"method":"initialize","params":{}})" "\n" + call + "\n";
    const std::string output = runLoop(bridge, input);
    const std::string expectedReply = " not json, and a/slash \t\n";
    EXPECT_EQ(output.substr(output.find('\n') + 1, expectedReply.size()), expectedReply);
    EXPECT_EQ(output.substr(output.size() - expectedReply.size()), expectedReply);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].cwd, "/work/project");
    EXPECT_EQ(calls[0].client, "first");
    EXPECT_EQ(calls[1].client, " second ");
    EXPECT_EQ(json::parse(calls[1].message), json::parse(call));
    EXPECT_TRUE(rig.launches.empty());
}

TEST(BridgeTest, LaunchesOnceAndSucceedsWhenTheAppComesUp) {
    const struct {
        std::optional<std::filesystem::path> bundle;
        std::vector<std::string> arguments;
    } cases[] = {
        {std::filesystem::path("/opt/Nivlet.app"), {"-g", "/opt/Nivlet.app"}},
        {std::nullopt, {"-g", "-b", "app.nivlet.Nivlet"}},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.settings.appBundle = c.bundle;
        rig.settings.timing.launchDeadline = 5s;
        AgentSocket app(rig.socketPath(), [](const AgentCall&) { return std::string("from the app"); });
        std::thread starter;
        rig.onLaunch = [&] {
            starter = std::thread([&] {
                std::this_thread::sleep_for(150ms);
                app.start();
            });
        };
        Bridge bridge(rig.settings);
        EXPECT_EQ(bridge.forward("{}", json(4)), "from the app");
        starter.join();
        ASSERT_EQ(rig.launches.size(), 1u);
        EXPECT_EQ(rig.launches[0], c.arguments);
    }
}

TEST(BridgeTest, ToolResultsMadeByTheBridge) {
    const struct {
        const char* name;
        std::function<void(Rig&)> arrange;
        std::string text;
        std::size_t launches;
    } cases[] = {
        {"nothing listens", [](Rig&) {}, "Nivlet is not running. Open it, then ask again.", 1},
        {"overridden folder", [](Rig& rig) { rig.settings.supportOverridden = true; },
         "Nivlet is not running. Open it, then ask again.", 0},
        {"refused folder",
         [](Rig& rig) {
             rig.settings.support = []() -> std::filesystem::path {
                 throw ConfigurationError("NIVLET_SUPPORT_DIR: only debug builds honour it");
             };
         },
         "NIVLET_SUPPORT_DIR: only debug builds honour it", 0},
        {"path too long",
         [](Rig& rig) {
             rig.settings.support = [] { return std::filesystem::path("/" + std::string(200, 'x')); };
             ::setenv("XDG_RUNTIME_DIR", ("/" + std::string(150, 'r')).c_str(), 1);
         },
         "Nivlet could not be reached: pathTooLong", 0},
        {"failing launcher",
         [](Rig& rig) { rig.settings.launch = [](const auto&) { return std::shared_ptr<Launcher::Started>(); }; },
         "Nivlet could not be started: nivlet-app was not found beside nivlet-mcp.", 0},
        // An app that finds another copy serving ends cleanly; that copy is waited for.
        {"app ended cleanly", [](Rig& rig) { rig.started->ended({false, 0}); },
         "Nivlet is not running. Open it, then ask again.", 1},
        // One that fails is not: the reply comes when it ends, long before the deadline.
        {"app stopped at start",
         [](Rig& rig) {
             rig.settings.timing.launchDeadline = 60s;
             rig.onLaunch = [&rig] { rig.started->ended({false, 1}); };
         },
         "Nivlet could not be started: nivlet-app stopped as it started (exit status 1). Its log is in the system "
         "log; read it with: journalctl -t " NIVLET_RELEASE_BUNDLE_ID,
         1},
        {"app killed at start",
         [](Rig& rig) {
             rig.settings.timing.launchDeadline = 60s;
             rig.onLaunch = [&rig] {
                 std::thread([started = rig.started] {
                     std::this_thread::sleep_for(120ms);  // ends while the bridge waits between attempts
                     started->ended({true, 9});
                 }).detach();
             };
         },
         "Nivlet could not be started: nivlet-app stopped as it started (signal 9). Its log is in the system log; "
         "read it with: journalctl -t " NIVLET_RELEASE_BUNDLE_ID,
         1},
    };
    for (const auto& c : cases) {
        Rig rig;
        c.arrange(rig);
        Bridge bridge(rig.settings);
        const std::string reply = bridge.forward("{}", json("id/1"));
        ::unsetenv("XDG_RUNTIME_DIR");
        const json parsed = json::parse(reply);
        EXPECT_EQ(parsed["id"], "id/1") << c.name;
        EXPECT_EQ(parsed["result"]["isError"], true) << c.name;
        EXPECT_EQ(toolText(reply), c.text) << c.name;
        EXPECT_EQ(rig.launches.size(), c.launches) << c.name;
    }
}

TEST(BridgeTest, AppThatClosesOrNeverAnswers) {
    Rig rig;
    std::promise<void> done;
    std::shared_future<void> finished = done.get_future().share();
    AgentSocket app(rig.socketPath(), [&](const AgentCall& call) -> std::string {
        if (call.client == "closer") throw std::runtime_error("no answer");
        finished.wait_for(3s);
        return "late";
    });
    app.start();
    Bridge bridge(rig.settings);
    bridge.handle(R"({"method":"initialize","params":{"clientInfo":{"name":"closer"}}})");
    EXPECT_EQ(toolText(bridge.forward("{}", 1)), "Nivlet could not be reached: closed");
    bridge.handle(R"({"method":"initialize","params":{"clientInfo":{"name":"waiter"}}})");
    EXPECT_EQ(toolText(bridge.forward("{}", 1)), "Nivlet could not be reached: system(\"read\", " +
                                                  std::to_string(EAGAIN) + "). Nivlet did not answer within 1 second.");
    done.set_value();
}

// Beside a failure the agent is told what it needs to act on: that its request or the reply was
// longer than a call may carry, or that a page may have been published although no answer came
// (publishing again would make a second page).
TEST(BridgeTest, FailuresSayWhatTheAgentNeedsToKnow) {
    Rig rig;
    // Long enough for a 9 MB reply on a loaded machine; the slow call outlasts it.
    rig.settings.timing.replyTimeout = 10;
    std::promise<void> done;
    std::shared_future<void> finished = done.get_future().share();
    std::atomic<int> calls{0};
    AgentSocket app(rig.socketPath(), [&](const AgentCall& call) -> std::string {
        ++calls;
        const std::string how = json::parse(call.message)["params"]["arguments"]["how"];
        if (how == "huge reply") return std::string(9u << 20, 'r');
        if (how == "slow") finished.wait();
        throw std::runtime_error("ends before answering");
    });
    app.start();
    const auto request = [](const std::string& tool, const std::string& how, std::size_t pad = 0) {
        return MCPMessage::encode({{"jsonrpc", "2.0"}, {"id", 5}, {"method", "tools/call"},
                                   {"params", {{"name", tool}, {"arguments", {{"how", how}, {"markdown", std::string(pad, 'm')}}}}}});
    };
    const std::string unreachable = "Nivlet could not be reached: ";
    const std::string maybe =
        "Nivlet received the call but did not answer, so the page may have been published: list_projects shows "
        "whether it was.";
    const std::string requestOver = "The request was over the 8 MB that one call to Nivlet may carry.";
    const std::string replyOver = "The reply was over the 8 MB that one call to Nivlet may carry.";
    const std::string readFailed =
        "system(\"read\", " + std::to_string(EAGAIN) + "). Nivlet did not answer within 10 seconds";
    const struct {
        std::string request;
        std::string text;
        int calls;  // handler calls it makes
    } cases[] = {
        {request("publish_page", "crash"), unreachable + "closed. " + maybe, 1},
        {request("publish_page", "slow"), unreachable + readFailed + ". " + maybe, 1},
        {request("list_projects", "crash"), unreachable + "closed", 1},
        {request("get_document", "huge reply"), unreachable + "tooLarge. " + replyOver, 1},
        {request("publish_page", "huge reply"), unreachable + "tooLarge. " + replyOver + " " + maybe, 1},
        // Refused whole by the app, which never acted on it: not published.
        {request("publish_page", "crash", 20u << 20), unreachable + "system(\"write\", " + std::to_string(EPIPE) + "). " + requestOver, 0},
    };
    Bridge bridge(rig.settings);
    for (const auto& c : cases) {
        calls = 0;
        const std::string reply = bridge.forward(c.request, 5);
        EXPECT_EQ(json::parse(reply)["result"]["isError"], true);
        EXPECT_EQ(toolText(reply), c.text) << c.request.substr(0, 120);
        EXPECT_EQ(calls.load(), c.calls) << c.request.substr(0, 120);
    }
    done.set_value();
}

TEST(BridgeTest, EndsWithFailureWhenTheAgentHasGone) {
    Rig rig;
    Bridge bridge(rig.settings);
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    ::close(out[0]);
    const std::string ping = R"({"id":1,"method":"ping"})" "\n";
    writeAll(in[1], ping);
    ::close(in[1]);
    std::signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(bridge.run(in[0], out[1]), 1);
    ::close(in[0]);
    ::close(out[1]);
}

}  // namespace
}  // namespace nivlet::bridge_test
