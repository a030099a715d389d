#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "system/CLIInstall.h"

namespace nivlet {

// A coding agent whose command-line tool can register the bridge as an MCP server.
class AgentHarness {
public:
    enum Value { claudeCode, codex };

    constexpr AgentHarness(Value value) : value_(value) {}

    // The case whose raw value is exactly `raw`.
    static std::optional<AgentHarness> fromRawValue(std::string_view raw);
    static const std::array<AgentHarness, 2>& allCases();

    Value value() const { return value_; }
    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }
    // "Claude Code" or "Codex".
    std::string_view name() const;
    // The tool's file name: "claude" or "codex".
    std::string_view program() const;
    // Where the tool is looked for besides the login shell's search path.
    std::vector<std::filesystem::path> knownPaths() const;

    // The installs of this harness's tool, newest first.
    std::vector<CLIInstall> installs(std::stop_token stop = {}) const;

    // The registration as a command a person could paste into a shell: every argument
    // that a shell would read specially is single-quoted.
    std::string commandLine(const std::string& helper, const std::string& server) const;

    std::vector<std::string> addArguments(const std::string& helper, const std::optional<std::string>& support,
                                          const std::string& server) const;
    std::vector<std::string> removeArguments(const std::string& server) const;
    static std::vector<std::string> queryArguments(const std::string& server);
    // "mcp", "list": every registration, one a line, its name first.
    static std::vector<std::string> listArguments();

    friend bool operator==(AgentHarness a, AgentHarness b) { return a.value_ == b.value_; }

private:
    Value value_;
};

// `argument` as one word of a POSIX shell: unchanged when it holds only characters no
// shell treats specially, else in single quotes with each ' written as '\''.
std::string shellQuoted(const std::string& argument);

}  // namespace nivlet

template <>
struct std::hash<nivlet::AgentHarness> {
    std::size_t operator()(nivlet::AgentHarness harness) const noexcept {
        return std::hash<std::string_view>()(harness.rawValue());
    }
};
