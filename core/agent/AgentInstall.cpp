#include "agent/AgentInstall.h"

#include <cctype>

#include "platform/Text.h"
#include "platform/UUID.h"
#include "system/AppSupport.h"
#include "system/WorkingFolder.h"

namespace nivlet::AgentInstall {

namespace {

std::string decodedOutput(const Bytes& bytes) { return Text::toUTF8(Text::toUTF16(toString(bytes))); }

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

// The name of a registration listed at the start of a line of `mcp list`: "name: command"
// (claude) or "name  command …" (codex).
std::string_view listedName(std::string_view line) {
    const std::size_t end = line.find_first_of(": \t");
    return line.substr(0, end);
}

}  // namespace

std::string stagingName(const std::string& server) {
    const std::string random = UUID::random().string();
    std::string hex;
    for (char c : random)
        if (c != '-' && hex.size() < stagingDigits) hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return server + std::string(stagingSuffix) + hex;
}

bool isStagingName(std::string_view name, const std::string& server) {
    const std::string prefix = server + std::string(stagingSuffix);
    if (name.size() != prefix.size() + stagingDigits || !name.starts_with(prefix)) return false;
    return name.substr(prefix.size()).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

void clearStaleStaging(AgentHarness harness, const std::filesystem::path& cli, const std::string& server,
                       const std::stop_token& stop) {
    Subprocess::Output listed;
    try {
        listed = runTool(cli, AgentHarness::listArguments(), stop);
    } catch (const std::exception&) {
        return;
    }
    if (listed.status != 0) return;
    const std::string text = decodedOutput(listed.stdout);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view name = listedName(std::string_view(text).substr(start, end - start));
        if (isStagingName(name, server)) succeeds(cli, harness.removeArguments(std::string(name)), stop);
        start = end + 1;
    }
}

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
    return mentionsPath(decodedOutput(both), helper) ? State::connected : State::elsewhere;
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
    clearStaleStaging(harness, cli, server, stop);
    const auto add = harness.addArguments(helper, support, server);
    if (!succeeds(cli, AgentHarness::queryArguments(server), stop)) {
        check(runTool(cli, add, stop), harness);
        return;
    }

    // A registration exists. A tool that replaces an entry in place is done with one add.
    auto inPlace = runTool(cli, add, stop);
    if (inPlace.status == 0) return;

    // The tool keeps the entry it has: prove the new registration under a staging name of
    // this run's own first, and remove the reader's one only when that was accepted. A
    // staged entry the tool refused was never made, so nothing is removed for it.
    const std::string staged = stagingName(server);
    check(runTool(cli, harness.addArguments(helper, support, staged), stop), harness);
    // Clean-up runs even after a cancellation; the time-out still bounds it.
    auto removeStaged = [&] { succeeds(cli, harness.removeArguments(staged), std::stop_token()); };
    try {
        check(runTool(cli, harness.removeArguments(server), stop), harness);
    } catch (...) {
        removeStaged();
        throw;
    }
    // Should this add fail, the staged registration stays, so the bridge remains registered;
    // the next connect or disconnect clears it.
    check(runTool(cli, add, stop), harness);
    removeStaged();
}

void disconnect(AgentHarness harness, const std::filesystem::path& cli, const std::string& server,
                std::stop_token stop) {
    clearStaleStaging(harness, cli, server, stop);
    check(runTool(cli, harness.removeArguments(server), stop), harness);
}

void check(const Subprocess::Output& output, AgentHarness harness) {
    if (output.status == 0) return;
    const Bytes& source = output.stderr.empty() ? output.stdout : output.stderr;
    auto detail = firstLine(decodedOutput(source)).value_or("status " + std::to_string(output.status));
    throw Failure(std::string(harness.name()) + ": " + detail);
}

}  // namespace nivlet::AgentInstall
