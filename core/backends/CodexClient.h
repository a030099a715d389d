#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "backends/CodexStream.h"
#include "backends/ModelEngine.h"
#include "backends/ToolRun.h"
#include "system/CLIInstall.h"

namespace nivlet {

// The reader's installed `codex` command-line tool.
struct Codex {
    std::filesystem::path executable;
    bool operator==(const Codex&) const = default;

    struct Account {
        bool signedIn = false;
        // "ChatGPT" or "API key" when signed in.
        std::optional<std::string> method;
        bool operator==(const Account&) const = default;

        std::string planName() const;
        ModelTerms terms() const;
    };

    static constexpr const char* displayName = "Codex";
    static constexpr const char* installPage = "https://developers.openai.com/codex/cli";
    static constexpr const char* defaultModel = "gpt-6.1-sol";
    static constexpr double statusTimeout = 20;

    static std::vector<std::filesystem::path> knownPaths();
    static std::vector<CLIInstall> installs(std::stop_token stop = {});
    // Who is signed in, from "codex login status"; a failing run is thrown as it fails.
    Account account(std::stop_token stop = {}) const;
    // Reads the status output: signed in when the run succeeded and a line begins "Logged in"
    // (ChatGPT when it says so) or "API key configured".
    static Account accountFromStatus(const Subprocess::Output& output);
    // The reader's own codex home (CODEX_HOME, else ~/.codex), where the sign-in lives.
    static std::filesystem::path readerHome();
};

// The engine that runs `codex exec` once per call with a private CODEX_HOME: its own
// configuration (the system prompt and, with a tool endpoint, the library's MCP server) and a
// link to the reader's sign-in file. Every run keeps the locked-down arguments: read-only
// sandbox, no shell, web search, plugins or hooks, nothing approved automatically.
class CodexClient : public ModelEngine {
public:
    explicit CodexClient(Codex cli) : cli_(std::move(cli)) {}
    const Codex& cli() const { return cli_; }

    static std::vector<std::string> arguments(const ModelRequest& request,
                                              const std::optional<std::filesystem::path>& schemaFile,
                                              const std::filesystem::path& workingFolder);
    static const std::vector<std::string>& lockedArguments();
    // The run's private codex home: its configuration and the link to the reader's sign-in.
    static std::filesystem::path makeHome(const ToolRun::RunFolder& folder, const ModelRequest& request);
    // The private home's config.toml for a request.
    static std::string configuration(const ModelRequest& request);

    // The error of a failed turn's message, and of a run that gave no answer: the tail of its
    // standard error, or else how it ended (its exit status, a turn that never completed).
    static std::exception_ptr failure(const std::string& message);
    static std::exception_ptr failure(const Subprocess::Output& output, bool completed);
    // The reply of a one-shot run's output: the last message of a run that completed its turn
    // and exited with status 0, unless a failure stands. A run that crashed or stopped before
    // its turn completed has no answer, whatever it printed before.
    static ModelReply reply(const Subprocess::Output& output);

    bool usesTools() const override { return true; }
    std::optional<ModelAccount> account(std::stop_token stop = {}) const override;
    ModelReply complete(const ModelRequest& request, std::stop_token stop = {}) const override;
    void stream(const ModelRequest& request, const ModelEventHandler& onEvent,
                std::stop_token stop = {}) const override;
    using ModelEngine::complete;

private:
    Codex cli_;
};

}  // namespace nivlet
