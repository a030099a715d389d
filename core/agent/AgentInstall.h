#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "agent/AgentHarness.h"
#include "platform/Error.h"
#include "system/Subprocess.h"

namespace nivlet::AgentInstall {

// Whether the bridge is registered with an agent: under the server name and naming this
// helper, under the server name but naming another program, or not at all (or the tool
// could not tell).
enum class State { connected, elsewhere, off };

// A registration run the tool refused: "<harness name>: <first line it printed>".
class Failure : public Error {
public:
    using Error::Error;
    friend bool operator==(const Failure& a, const Failure& b) { return a.message() == b.message(); }
};

// How long each run of the tool may take, in seconds.
inline constexpr double timeout = 30;

// A replacing registration is first added under "<server>-replacing-" and 16 random
// lower-case hexadecimal digits, so that the reader's working registration is removed only
// once the new one has been accepted. The random part keeps the name from meeting an entry
// anyone else made; only names of exactly this form count as this code's own.
inline constexpr std::string_view stagingSuffix = "-replacing-";
inline constexpr std::size_t stagingDigits = 16;
std::string stagingName(const std::string& server);
bool isStagingName(std::string_view name, const std::string& server);

// Removes the staged registrations that an earlier connect left behind (its last add
// failed) from the tool's `mcp list`, so the agent does not see the tools twice. A tool
// that cannot list, or refuses a removal, is left as it is.
void clearStaleStaging(AgentHarness harness, const std::filesystem::path& cli, const std::string& server,
                       const std::stop_token& stop);

// Asks the tool (`mcp get`). Never throws: a missing or broken tool, a time-out, a
// cancellation or a refusal all read as `off`.
State state(AgentHarness harness, const std::filesystem::path& cli, const std::string& helper,
            const std::string& server, std::stop_token stop = {});

// Registers the bridge under `server`, replacing a registration of that name. With
// `support`, the agent is to start the bridge with the support-folder override set to it;
// a build that refuses the override throws its ConfigurationError before anything is
// changed. A registration that exists is never removed before its replacement has been
// accepted by the tool. Throws the run's error (LaunchError, TimedOut, Cancelled) or
// `Failure`.
void connect(AgentHarness harness, const std::filesystem::path& cli, const std::string& helper,
             const std::optional<std::string>& support, const std::string& server, std::stop_token stop = {});
// The same, for a build that does or does not honour the override.
void connect(AgentHarness harness, const std::filesystem::path& cli, const std::string& helper,
             const std::optional<std::string>& support, const std::string& server, bool honoursOverride,
             std::stop_token stop = {});

// Removes the registration under `server` (and stale staged ones). Throws the run's error
// or `Failure`.
void disconnect(AgentHarness harness, const std::filesystem::path& cli, const std::string& server,
                std::stop_token stop = {});

// Throws `Failure` unless an add or remove run exited with status 0.
void check(const Subprocess::Output& output, AgentHarness harness);

// Whether `helper` occurs in `text` as a whole path: not as part of a longer path or
// name on either side.
bool mentionsPath(const std::string& text, const std::string& helper);

}  // namespace nivlet::AgentInstall
