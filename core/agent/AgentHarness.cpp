/*
 * Holds what differs between the two agents' command-line tools: their names, the places to look
 * for them and the arguments that add, remove or query a registration. The argument lists leave
 * out the program, because AgentInstall passes the tool's path to Subprocess separately. Only
 * commandLine puts the program name in front and quotes each argument, as its result is text for a
 * shell.
 */
#include "agent/AgentHarness.h"

#include <algorithm>

#include "platform/StringCopyWarnings.h"
#include "system/AppSupport.h"
#include "system/CanonicalPath.h"

namespace nivlet {

// Compares exactly, case included: "codex" is found, "Codex" gives nothing.
std::optional<AgentHarness> AgentHarness::fromRawValue(std::string_view raw) {
    for (auto harness : allCases()) {
        if (harness.rawValue() == raw) return harness;
    }
    return std::nullopt;
}

const std::array<AgentHarness, 2>& AgentHarness::allCases() {
    static const std::array<AgentHarness, 2> cases = {claudeCode, codex};
    return cases;
}

// Here, as in the other two-way choices below, whatever is not claudeCode counts as codex, so a
// new enum value would silently take codex's answers.
std::string_view AgentHarness::rawValue() const { return value_ == claudeCode ? "claudeCode" : "codex"; }

std::string_view AgentHarness::name() const { return value_ == claudeCode ? "Claude Code" : "Codex"; }

std::string_view AgentHarness::program() const { return value_ == claudeCode ? "claude" : "codex"; }

std::vector<std::filesystem::path> AgentHarness::knownPaths() const {
    if (value_ == claudeCode) return ClaudeCode::knownPaths();
    std::vector<std::filesystem::path> paths{std::filesystem::path(homeFolder()) / ".local/bin/codex",
                                             "/opt/homebrew/bin/codex", "/usr/local/bin/codex"};
    const auto npm = npmPaths("codex");
    paths.insert(paths.end(), npm.begin(), npm.end());
    return paths;
}

std::vector<CLIInstall> AgentHarness::installs(std::stop_token stop) const {
    return CLIInstall::find(std::string(program()), knownPaths(), std::move(stop));
}

std::string shellQuoted(const std::string& argument) {
    auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_-+=:,./@%").find(c) != std::string_view::npos;
    };
    // all_of is true for an empty string, so emptiness is tested first: an empty argument becomes
    // '' instead of vanishing from the command.
    if (!argument.empty() && std::all_of(argument.begin(), argument.end(), plain)) return argument;
    std::string quoted = "'";
    for (char c : argument) {
        if (c == '\'') {
            // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// Passes no support folder, so the command never sets the override. For codex, server s and helper
// /a b/h it gives: codex mcp add s -- '/a b/h'.
std::string AgentHarness::commandLine(const std::string& helper, const std::string& server) const {
    std::string line(program());
    NIVLET_IGNORE_STRING_COPY_WARNINGS
    for (const auto& argument : addArguments(helper, std::nullopt, server)) line += " " + shellQuoted(argument);
    NIVLET_RESTORE_WARNINGS
    return line;
}

std::vector<std::string> AgentHarness::addArguments(const std::string& helper,
                                                    const std::optional<std::string>& support,
                                                    const std::string& server) const {
    std::vector<std::string> arguments = {"mcp", "add"};
    if (value_ == claudeCode) arguments.insert(arguments.end(), {"--scope", "user"});
    arguments.push_back(server);
    if (support) {
        arguments.push_back(value_ == claudeCode ? "-e" : "--env");
        arguments.push_back(std::string(AppSupport::overrideVariable) + "=" + *support);
    }
    // The -- ends the tool's own options, so what follows is read as the command to register.
    arguments.insert(arguments.end(), {"--", helper});
    return arguments;
}

std::vector<std::string> AgentHarness::removeArguments(const std::string& server) const {
    // Names the same scope as addArguments, so the removal targets the entry that an add made.
    if (value_ == claudeCode) return {"mcp", "remove", "--scope", "user", server};
    return {"mcp", "remove", server};
}

std::vector<std::string> AgentHarness::queryArguments(const std::string& server) { return {"mcp", "get", server}; }

std::vector<std::string> AgentHarness::listArguments() { return {"mcp", "list"}; }

}  // namespace nivlet
