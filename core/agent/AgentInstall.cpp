#include "agent/AgentInstall.h"

#include "platform/Text.h"
#include "system/AppSupport.h"
#include "system/WorkingFolder.h"

namespace nivlet::AgentInstall {

namespace {

std::string decoded(const Bytes& bytes) { return Text::toUtf8(Text::toUtf16(toString(bytes))); }

Subprocess::Output runTool(const std::filesystem::path& cli, const std::vector<std::string>& arguments,
                           const std::stop_token& stop) {
    return Subprocess::run(cli, arguments, childEnvironment(cli), temporaryWorkingFolder("Agents"), {}, timeout,
                           stop);
}

bool succeeds(const std::filesystem::path& cli, const std::vector<std::string>& arguments,
              const std::stop_token& stop) {
    try {
        return runTool(cli, arguments, stop).status == 0;
    } catch (const std::exception&) {
        return false;
    }
}

// The length of the line break at `index` of UTF-8 `text`: LF, VT, FF, CR, CR LF, U+0085,
// U+2028, U+2029; 0 when there is none.
std::size_t lineBreakAt(const std::string& text, std::size_t index) {
    auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    unsigned char c = byte(index);
    if (c == '\r') return byte(index + 1) == '\n' ? 2 : 1;
    if (c == '\n' || c == '\v' || c == '\f') return 1;
    if (c == 0xC2 && byte(index + 1) == 0x85) return 2;
    if (c == 0xE2 && byte(index + 1) == 0x80 && (byte(index + 2) == 0xA8 || byte(index + 2) == 0xA9)) return 3;
    return 0;
}

std::optional<std::string> firstLine(const std::string& text) {
    std::size_t start = 0;
    for (std::size_t index = 0; index <= text.size(); ++index) {
        std::size_t breakLength = index < text.size() ? lineBreakAt(text, index) : 1;
        if (breakLength == 0) continue;
        if (index > start) return text.substr(start, index - start);
        start = index + breakLength;
        index += breakLength - 1;
    }
    return std::nullopt;
}

bool isPathBoundary(char c) {
    return std::string_view(" \t\n\r\v\f\"'`,;:=()[]{}<>").find(c) != std::string_view::npos;
}

}  // namespace

bool mentionsPath(const std::string& text, const std::string& helper) {
    if (helper.empty()) return false;
    for (auto at = text.find(helper); at != std::string::npos; at = text.find(helper, at + 1)) {
        bool startsClean = at == 0 || isPathBoundary(text[at - 1]);
        auto end = at + helper.size();
        bool endsClean = end == text.size() || isPathBoundary(text[end]);
        if (startsClean && endsClean) return true;
    }
    return false;
}

State state(AgentHarness, const std::filesystem::path& cli, const std::string& helper, const std::string& server,
            std::stop_token stop) {
    Subprocess::Output output;
    try {
        output = runTool(cli, AgentHarness::queryArguments(server), stop);
    } catch (const std::exception&) {
        return State::off;
    }
    if (output.status != 0) return State::off;
    Bytes both = output.stdout;
    both.insert(both.end(), output.stderr.begin(), output.stderr.end());
    return mentionsPath(decoded(both), helper) ? State::connected : State::elsewhere;
}

void connect(AgentHarness harness, const std::filesystem::path& cli, const std::string& helper,
             const std::optional<std::string>& support, const std::string& server, std::stop_token stop) {
    connect(harness, cli, helper, support, server, AppSupport::honoursOverride, std::move(stop));
}

void connect(AgentHarness harness, const std::filesystem::path& cli, const std::string& helper,
             const std::optional<std::string>& support, const std::string& server, bool honoursOverride,
             std::stop_token stop) {
    if (support) {
        // A bridge started with an override this build refuses answers every call with
        // that refusal: registering it would be no success.
        auto environment = [&](std::string_view name) -> std::optional<std::string> {
            return name == AppSupport::overrideVariable ? support : std::nullopt;
        };
        AppSupport::directory(AppSupport::locationIn(environment, AppIdentity::current(), honoursOverride));
    }
    const auto add = harness.addArguments(helper, support, server);
    if (!succeeds(cli, AgentHarness::queryArguments(server), stop)) {
        check(runTool(cli, add, stop), harness);
        return;
    }

    // A registration exists. A tool that replaces an entry in place is done with one add.
    auto inPlace = runTool(cli, add, stop);
    if (inPlace.status == 0) return;

    // The tool keeps the entry it has: prove the new registration under a staging name
    // first, and remove the reader's one only when that was accepted.
    const std::string staged = server + std::string(stagingSuffix);
    // Clean-up runs even after a cancellation; the time-out still bounds them.
    auto removeStaged = [&] { succeeds(cli, harness.removeArguments(staged), std::stop_token()); };
    try {
        check(runTool(cli, harness.addArguments(helper, support, staged), stop), harness);
        check(runTool(cli, harness.removeArguments(server), stop), harness);
    } catch (...) {
        removeStaged();
        throw;
    }
    // Should this add fail, the staged registration stays: the bridge remains registered.
    check(runTool(cli, add, stop), harness);
    removeStaged();
}

void disconnect(AgentHarness harness, const std::filesystem::path& cli, const std::string& server,
                std::stop_token stop) {
    check(runTool(cli, harness.removeArguments(server), stop), harness);
}

void check(const Subprocess::Output& output, AgentHarness harness) {
    if (output.status == 0) return;
    const Bytes& source = output.stderr.empty() ? output.stdout : output.stderr;
    auto detail = firstLine(decoded(source)).value_or("status " + std::to_string(output.status));
    throw Failure(std::string(harness.name()) + ": " + detail);
}

}  // namespace nivlet::AgentInstall
