#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/MCPMessage.h"
#include "system/Launcher.h"

namespace nivlet {

// The program an agent starts as its MCP server: reads one JSON-RPC message per stdin
// line, answers the handshake, ping and the tool list itself, and forwards each tool
// call to the running app over the agent socket, starting the app when it is not running.
class Bridge {
public:
    struct Timing {
        std::chrono::milliseconds launchDeadline{10'000};  // after the first attempt
        std::chrono::milliseconds retryInterval{250};
        double replyTimeout = 120;  // seconds, per attempt
    };

    // Everything the bridge takes from its process, so tests can set each part.
    struct Settings {
        std::string workingFolder;
        std::optional<std::filesystem::path> appBundle;
        std::string bundleID;
        // The support folder; throws ConfigurationError when there is none.
        std::function<std::filesystem::path()> support;
        bool supportOverridden = false;
        // Starts the app launcher with these arguments: a watch on the started app, or nothing
        // when it could not be started.
        std::function<std::shared_ptr<Launcher::Started>(const std::vector<std::string>&)> launch;
        Timing timing;
    };

    // The settings of this process: its current directory, the bundle around its
    // executable, the identity, the support folder and the real launcher. Builds that
    // honour the support-folder override also read shortened timing from
    // NIVLET_BRIDGE_TIMING ("deadline interval reply", in seconds) for tests.
    static Settings processSettings();

    // Lines longer than this are not read into memory; they are answered as parse errors.
    static constexpr std::size_t maxInputLine = 64u << 20;

    explicit Bridge(Settings settings);

    // The reply line to one stdin line (without its line feed), or nothing. Bytes that are not
    // UTF-8 read as U+FFFD.
    std::optional<std::string> handle(std::string_view line);

    // The reply to a tool call: the app's reply line unchanged, or a tool result made here.
    // `line` is a stdin line that parsed as a JSON object: it goes to the app as it is.
    std::string forward(std::string_view line, const MCPMessage::RequestID& id);

    // The stdin loop: reads lines from `input` until its end and writes each reply with
    // its line feed in one write to `output`. Returns the exit status: 0 at end of input,
    // 1 when a reply could not be written (the agent has gone).
    int run(int input, int output);

    const std::optional<std::string>& clientName() const { return clientName_; }

    static constexpr std::string_view notRunningText = "Nivlet is not running. Open it, then ask again.";
    static constexpr std::string_view unreachableText = "Nivlet could not be reached: ";
    static constexpr std::string_view notStartedText =
        "Nivlet could not be started: nivlet-app was not found beside nivlet-mcp.";
    static constexpr std::string_view workingFolderText =
        "Nivlet cannot be given this working folder, because its name is not UTF-8 text: ";
    // Said after the failure of a call whose request, or whose reply, was longer than a line
    // of the agent socket may be.
    static constexpr std::string_view requestOverText = "The request was over the 8 MB that one call to Nivlet may carry.";
    static constexpr std::string_view replyOverText = "The reply was over the 8 MB that one call to Nivlet may carry.";
    // Said after the failure of a publish_page call that the app received whole: it may have
    // kept the page before its answer was lost, and a second publish would make a second page.
    static constexpr std::string_view maybePublishedText =
        "Nivlet received the call but did not answer, so the page may have been published: list_projects shows "
        "whether it was.";
    // The answer when the app the bridge started ends before it serves.
    static std::string stoppedText(const Launcher::Exit& exit);

private:
    Settings settings_;
    std::optional<std::string> clientName_;
    // The request line of a tool call, kept from call to call: a page of megabytes is written
    // into memory already in use instead of fresh pages the system must hand over each time.
    std::string request_;
};

// Writes all bytes, looping over partial writes; false on failure.
bool writeAll(int fd, std::string_view bytes);

}  // namespace nivlet
