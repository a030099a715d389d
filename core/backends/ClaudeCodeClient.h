#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "backends/ModelEngine.h"
#include "backends/ToolRun.h"
#include "system/CLIInstall.h"

namespace nivlet {

// The reader's installed `claude` command-line tool.
struct ClaudeCodeTool {
    std::filesystem::path executable;
    bool operator==(const ClaudeCodeTool&) const = default;

    struct Account {
        bool signedIn = false;
        std::optional<std::string> email;
        std::optional<std::string> plan;
        std::optional<std::string> method;
        bool operator==(const Account&) const = default;

        // "Pro plan", "Claude plan", "Claude Console", ...
        std::string planName() const;
        ModelTerms terms() const;
    };

    static constexpr const char* displayName = "Claude Code";
    static constexpr const char* installPage = "https://docs.claude.com/en/docs/claude-code/setup";
    static constexpr double statusTimeout = 20;

    // The installs found by the login shell and in the known places, newest first.
    static std::vector<CLIInstall> installs(std::stop_token stop = {});
    // Who is signed in, from "claude auth status"; `ModelError` malformed when unreadable.
    Account account(std::stop_token stop = {}) const;
};

// The engine that runs the `claude` tool once per call, isolated from the reader's own
// settings, tools, MCP servers and folders. With a tool endpoint it gets exactly one MCP
// server, the library's, whose tools alone it may call.
class ClaudeCodeClient : public ModelEngine {
public:
    explicit ClaudeCodeClient(ClaudeCodeTool cli) : cli_(std::move(cli)) {}
    const ClaudeCodeTool& cli() const { return cli_; }

    // The files of one run that the arguments name.
    struct RunFiles {
        std::filesystem::path systemPrompt;
        std::optional<std::filesystem::path> mcpConfig;
    };

    static std::vector<std::string> oneShotArguments(const ModelRequest& request, const RunFiles& files);
    static std::vector<std::string> streamArguments(const ModelRequest& request, const RunFiles& files);
    static const std::vector<std::string>& isolationArguments();
    static std::vector<std::string> toolArguments(const std::filesystem::path& mcpConfig);
    // {"mcpServers": {"library": {"type": "http", "url": …}}}, keys sorted.
    static std::string mcpConfig(const ToolEndpoint& endpoint);
    // The request's system prompt, with the linked-folder sentence when it carries tools.
    static std::string systemText(const ModelRequest& request);
    // The schema as JSON text with sorted keys and "/" escaped; "{}" without one.
    static std::string schemaText(const ModelRequest& request);

    // The reply of a one-shot run's output.
    static ModelReply reply(const Subprocess::Output& output);
    // Reads one streamed line: hands its events on and records a result's failure.
    static void handleLine(const Bytes& line, ToolRun::StreamOutcome& outcome, const ModelEventHandler& onEvent);

    bool usesTools() const override { return true; }
    std::optional<ModelAccount> account(std::stop_token stop = {}) const override;
    ModelReply complete(const ModelRequest& request, std::stop_token stop = {}) const override;
    void stream(const ModelRequest& request, const ModelEventHandler& onEvent,
                std::stop_token stop = {}) const override;
    using ModelEngine::complete;

private:
    ClaudeCodeTool cli_;
};

}  // namespace nivlet
