#include "agent/Bridge.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <system_error>
#include <sstream>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "agent/AgentCall.h"
#include "agent/AgentSocket.h"
#include "agent/AgentTools.h"
#include "agent/AgentWire.h"
#include "agent/MCPMessage.h"
#include "platform/Characters.h"
#include "platform/Text.h"
#include "system/AppIdentity.h"
#include "system/AppSupport.h"
#include "system/Launcher.h"

namespace nivlet {

namespace {

std::string currentDirectory() {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string() : here.string();
}

std::optional<Bridge::Timing> timingFromEnvironment() {
    const char* text = std::getenv("NIVLET_BRIDGE_TIMING");
    if (!text) return std::nullopt;
    std::istringstream in(text);
    double deadline = 0, interval = 0, reply = 0;
    if (!(in >> deadline >> interval >> reply) || deadline < 0 || interval < 0 || reply < 0 || reply > 1e9) {
        return std::nullopt;
    }
    return Bridge::Timing{std::chrono::milliseconds(static_cast<long long>(deadline * 1000)),
                          std::chrono::milliseconds(static_cast<long long>(interval * 1000)), reply};
}

// A time as a person writes it: "1 second", "120 seconds", "0.5 seconds".
std::string secondsText(double seconds) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, seconds);
    return std::string(text, written.ptr) + (seconds == 1 ? " second" : " seconds");
}

// A system failure in words: its text names a call and an error number, which tell the agent
// nothing. A time-out is the would-block error: the app took too long.
std::string systemFailureInWords(const AgentSocket::Failure& failure, double replyTimeout) {
    const bool timedOut = failure.number() == EAGAIN || failure.number() == EWOULDBLOCK;
    if (timedOut && failure.operation() == "read")
        return "Nivlet did not answer within " + secondsText(replyTimeout) + ".";
    if (timedOut && failure.operation() == "write")
        return "Nivlet did not take the call within " + secondsText(replyTimeout) + ".";
    return "The " + failure.operation() + " call failed: " + std::generic_category().message(failure.number()) + ".";
}

// The text for a call the app did not answer: the failure, and beside it what the agent needs
// to know: that the request or the reply was over the line limit, or else a system failure in
// words; and that a page may have been published although no answer came.
std::string unreachable(const AgentSocket::Failure& failure, std::string_view request, std::string_view line,
                        double replyTimeout) {
    using Case = AgentSocket::Failure::Case;
    std::vector<std::string> said;
    const bool requestOver = request.size() > AgentWire::maxLine;
    if (requestOver) said.emplace_back(Bridge::requestOverText);
    else if (failure.kind() == Case::tooLarge) said.emplace_back(Bridge::replyOverText);
    else if (failure.kind() == Case::system) said.push_back(systemFailureInWords(failure, replyTimeout));
    // The line went out whole when the failure came while reading the reply: the app may have
    // acted on it. A line over the limit is refused whole, so nothing was done with it.
    const bool reached = failure.kind() == Case::closed || failure.kind() == Case::tooLarge ||
                         (failure.kind() == Case::system && failure.operation() == "read");
    if (reached && !requestOver && AgentTools::toolName(line) == AgentTools::publishPage)
        said.emplace_back(Bridge::maybePublishedText);
    std::string text = std::string(Bridge::unreachableText) + failure.what();
    if (!said.empty()) text += ". " + joined(said, " ");
    return text;
}

}  // namespace

std::string Bridge::stoppedText(const Launcher::Exit& exit) {
    const std::string log = AppIdentity::releaseBundleID();
    return "Nivlet could not be started: nivlet-app stopped as it started (" + exit.text() +
           "). Its log is in the system log; read it with: journalctl -t " + log;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

Bridge::Settings Bridge::processSettings() {
    Settings settings;
    settings.workingFolder = currentDirectory();
    settings.appBundle = AppIdentity::enclosingApp(AppIdentity::executable());
    settings.bundleID = AppIdentity::current().bundleID();
    settings.support = [] { return AppSupport::directory(); };
    settings.supportOverridden = AppSupport::isOverridden();
    settings.launch = [](const std::vector<std::string>& arguments) { return Launcher::open(arguments); };
    if constexpr (AppSupport::honoursOverride) {
        if (std::optional<Timing> timing = timingFromEnvironment()) settings.timing = *timing;
    }
    return settings;
}

Bridge::Bridge(Settings settings) : settings_(std::move(settings)) {}

std::optional<std::string> Bridge::handle(std::string_view line) {
    if (line.empty()) return std::nullopt;
    std::string repaired;
    if (!Text::isValidUTF8(line)) line = repaired = Text::validUTF8(line);
    // Read once, with values only for the members read here: a tool call may carry megabytes
    // (a page to publish), which go to the app as the bytes that came.
    const std::optional<json> message = MCPMessage::envelope(line);
    if (std::optional<std::string> name = AgentTools::clientNameFromMessage(message)) clientName_ = std::move(name);
    const AgentTools::Local answer = AgentTools::localFromMessage(message, line);
    if (const auto* reply = std::get_if<AgentTools::Reply>(&answer)) return reply->bytes;
    if (const auto* call = std::get_if<AgentTools::Call>(&answer)) return forward(line, call->id);
    return std::nullopt;
}

std::string Bridge::forward(std::string_view line, const MCPMessage::RequestID& id) {
    std::string path;
    try {
        path = AgentWire::socketPath(settings_.support());
    } catch (const ConfigurationError& error) {
        return MCPMessage::toolResult(error.what(), true, id);
    }
    // The folder goes to the app as JSON text, which cannot hold a name that is not UTF-8;
    // a name spelled otherwise would name another folder, so the call is refused instead.
    if (!Text::isValidUTF8(settings_.workingFolder)) {
        return MCPMessage::toolResult(std::string(workingFolderText) + Text::validUTF8(settings_.workingFolder), true, id);
    }
    // `line` was checked as one JSON object (it is a tool call) and holds no line feed.
    AgentCall::lineWithObjectMessage(request_, settings_.workingFolder, clientName_, line);
    const Timing& timing = settings_.timing;
    const auto deadline = std::chrono::steady_clock::now() + timing.launchDeadline;
    bool launched = false;
    std::shared_ptr<Launcher::Started> app;
    for (;;) {
        try {
            return AgentSocket::send(request_, path, timing.replyTimeout);
        } catch (const AgentSocket::Failure& failure) {
            if (failure.kind() != AgentSocket::Failure::Case::notRunning) {
                return MCPMessage::toolResult(unreachable(failure, request_, line, timing.replyTimeout), true, id);
            }
        }
        // A bridge pointed at another support folder never starts the app.
        if (settings_.supportOverridden || std::chrono::steady_clock::now() >= deadline) {
            return MCPMessage::toolResult(notRunningText, true, id);
        }
        if (!launched) {
            std::vector<std::string> arguments{"-g"};
            if (settings_.appBundle) arguments.push_back(settings_.appBundle->string());
            else arguments.insert(arguments.end(), {"-b", settings_.bundleID});
            if (settings_.launch) {
                app = settings_.launch(arguments);
                // No app to start: waiting out the deadline would only end in a wrong reason.
                if (!app) return MCPMessage::toolResult(notStartedText, true, id);
            }
            launched = true;
        }
        // An app that ends before it serves is not waited for. One that ends cleanly found
        // another copy serving the library, which may still be starting: the retries go on.
        const std::optional<Launcher::Exit> exit = app ? app->waitForExit(timing.retryInterval) : std::nullopt;
        if (exit && !exit->clean()) return MCPMessage::toolResult(stoppedText(*exit), true, id);
        if (!app || exit) std::this_thread::sleep_for(timing.retryInterval);
    }
}

int Bridge::run(int input, int output) {
    constexpr std::size_t chunk = 65'536;
    std::string buffer(chunk, '\0');
    std::string line;
    bool oversized = false;  // the current line passed maxInputLine and is being skipped

    auto finish = [&](bool endedByLineFeed) -> bool {
        std::optional<std::string> reply;
        if (oversized) {
            reply = MCPMessage::failure(-32700, "Parse error", std::nullopt);
        } else {
            if (endedByLineFeed && !line.empty() && line.back() == '\r') line.pop_back();
            reply = handle(line);
        }
        line.clear();
        oversized = false;
        if (!reply) return true;
        reply->push_back('\n');
        return writeAll(output, *reply);
    };

    for (;;) {
        const ssize_t count = ::read(input, buffer.data(), chunk);
        if (count < 0) {
            if (errno == EINTR) continue;
            // Input opened without blocking has nothing yet: wait for it, it has not ended.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd wait{input, POLLIN, 0};
                if (::poll(&wait, 1, -1) >= 0 || errno == EINTR) continue;
            }
            break;
        }
        if (count == 0) break;
        std::string_view got(buffer.data(), static_cast<std::size_t>(count));
        while (!got.empty()) {
            const std::size_t end = got.find('\n');
            const std::string_view piece = got.substr(0, end);
            if (!oversized) {
                if (line.size() + piece.size() > maxInputLine) {
                    oversized = true;
                    std::string().swap(line);
                } else {
                    line.append(piece);
                }
            }
            if (end == std::string_view::npos) break;
            got.remove_prefix(end + 1);
            if (!finish(true)) return 1;
        }
    }
    if ((!line.empty() || oversized) && !finish(false)) return 1;
    return 0;
}

}  // namespace nivlet
