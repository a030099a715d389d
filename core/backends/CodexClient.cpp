#include "backends/CodexClient.h"

#include <unistd.h>

#include "backends/ModelError.h"
#include "platform/Json.h"
#include "platform/Text.h"
#include "platform/UUID.h"
#include "system/CanonicalPath.h"

namespace nivlet {

namespace {

const std::string codexToolName = Codex::displayName;
const std::vector<std::string> codexSignInVariables = {"CODEX_HOME", "CODEX_API_KEY"};

bool mentionsSignIn(const std::string& text) {
    const std::string lowered = Text::lowercased(text);
    return lowered.find("not logged in") != std::string::npos || lowered.find("codex login") != std::string::npos;
}

// One run's private place: the empty working folder, the codex home with the configuration
// and the link to the reader's sign-in, and the schema file when there is one.
struct CodexRun {
    ToolRun::RunFolder folder{"Codex", codexToolName};
    std::filesystem::path home;
    std::optional<std::filesystem::path> schemaFile;

    CodexRun(const ModelRequest& request, bool withSchema) {
        home = CodexClient::makeHome(folder, request);
        if (withSchema && request.schema)
            schemaFile = folder.write(UUID::random().string() + ".json", request.schema->dump());
    }

    Subprocess::Environment environment(const std::filesystem::path& executable) const {
        Subprocess::Environment environment = ToolRun::environment(executable, codexSignInVariables);
        environment["CODEX_HOME"] = home.string();
        return environment;
    }
};

}  // namespace

std::string Codex::Account::planName() const { return method == "ChatGPT" ? "ChatGPT plan" : "API key"; }

ModelTerms Codex::Account::terms() const {
    return method == "ChatGPT" ? ModelTerms::consumer : ModelTerms::commercial;
}

std::vector<std::filesystem::path> Codex::knownPaths() {
    std::vector<std::filesystem::path> paths{std::filesystem::path(homeFolder()) / ".local/bin/codex",
                                             "/opt/homebrew/bin/codex", "/usr/local/bin/codex"};
    const auto npm = npmPaths("codex");
    paths.insert(paths.end(), npm.begin(), npm.end());
    return paths;
}

std::vector<CLIInstall> Codex::installs(std::stop_token stop) { return CLIInstall::find("codex", knownPaths(), stop); }

std::filesystem::path Codex::readerHome() {
    const char* configured = std::getenv("CODEX_HOME");
    if (configured && configured[0] == '/') return configured;
    return std::filesystem::path(homeFolder()) / ".codex";
}

Codex::Account Codex::accountFromStatus(const Subprocess::Output& output) {
    if (output.status != 0) return {};
    const std::string printed = Text::validUTF8(ToolRun::text(output.stdout) + ToolRun::text(output.stderr));
    std::size_t start = 0;
    while (start < printed.size()) {
        std::size_t end = printed.find('\n', start);
        if (end == std::string::npos) end = printed.size();
        const std::string line = printed.substr(start, end - start);
        if (line.starts_with("Logged in")) {
            const bool chatGPT = Text::lowercased(line).find("chatgpt") != std::string::npos;
            return Account{true, chatGPT ? "ChatGPT" : "API key"};
        }
        // How the tool reports a stored API key since it checks keys only when they are used.
        if (line.starts_with("API key configured")) return Account{true, "API key"};
        start = end + 1;
    }
    return {};
}

Codex::Account Codex::account(std::stop_token stop) const {
    const ToolRun::RunFolder folder("Codex", codexToolName);
    return accountFromStatus(Subprocess::run(executable, {"login", "status"},
                                             ToolRun::environment(executable, codexSignInVariables), folder.work(), {},
                                             statusTimeout, stop));
}

const std::vector<std::string>& CodexClient::lockedArguments() {
    // The reader's own config.toml is never loaded: the run's codex home is private and holds
    // only the configuration written for it, so "--ignore-user-config" is not needed (it
    // would drop that configuration too).
    static const std::vector<std::string> tail = [] {
        std::vector<std::string> list = {"--ignore-rules", "-s", "read-only", "-c", "web_search=\"disabled\"",
                                         "-c", "agents.enabled=false"};
        for (const char* feature : {"shell_tool", "unified_exec", "apps", "plugins", "browser_use", "computer_use",
                                    "in_app_browser", "image_generation", "multi_agent", "hooks", "view_image",
                                    "code_mode_host", "sleep_tool"}) {
            list.emplace_back("--disable");
            list.emplace_back(feature);
        }
        return list;
    }();
    return tail;
}

std::filesystem::path CodexClient::makeHome(const ToolRun::RunFolder& folder, const ModelRequest& request) {
    const std::filesystem::path home = folder.folder("codex-home");
    folder.write("codex-home/config.toml", configuration(request));
    const std::filesystem::path signIn = Codex::readerHome() / "auth.json";
    if (::symlink(signIn.c_str(), (home / "auth.json").c_str()) != 0)
        throw ModelError::cli(codexToolName + ": Could not make a private folder for the run");
    return home;
}

std::string CodexClient::configuration(const ModelRequest& request) {
    const std::string system = request.tools ? request.tools->systemPrompt(request.system) : request.system;
    std::string toml;
    if (!system.empty()) toml += "developer_instructions = " + ToolRun::tomlQuoted(system) + "\n";
    if (request.tools) {
        // The library's server alone, its tools approved; nothing else is.
        toml += "\n[mcp_servers.nivlet_library]\nurl = " + ToolRun::tomlQuoted(request.tools->url) +
                "\ndefault_tools_approval_mode = \"approve\"\n";
    }
    return toml;
}

std::vector<std::string> CodexClient::arguments(const ModelRequest& request,
                                                const std::optional<std::filesystem::path>& schemaFile,
                                                const std::filesystem::path& workingFolder) {
    std::vector<std::string> list = {"exec", "--json", "--ephemeral", "--skip-git-repo-check"};
    if (!request.model.empty() && !request.model.starts_with("claude-")) list.insert(list.end(), {"-m", request.model});
    list.insert(list.end(), {"-c", "model_reasoning_effort=" + ToolRun::tomlQuoted(request.effort)});
    if (schemaFile) list.insert(list.end(), {"--output-schema", schemaFile->string()});
    list.insert(list.end(), lockedArguments().begin(), lockedArguments().end());
    list.insert(list.end(), {"-C", workingFolder.string(), "-"});
    return list;
}

std::exception_ptr CodexClient::failure(const std::string& message) {
    std::string said = message;
    std::optional<std::int64_t> status;
    if (std::optional<json> parsed = Json::parse(message); parsed && parsed->is_object()) {
        if (auto found = parsed->find("status"); found != parsed->end() && found->is_number_integer())
            status = found->get<std::int64_t>();
        if (auto error = parsed->find("error"); error != parsed->end() && error->is_object()) {
            if (auto inner = error->find("message"); inner != error->end() && inner->is_string())
                said = inner->get<std::string>();
        }
    }
    if (status == 401 || mentionsSignIn(said)) return std::make_exception_ptr(ModelError::notSignedIn(codexToolName));
    if (status) return std::make_exception_ptr(ModelError::http(*status, said, codexToolName));
    return std::make_exception_ptr(ModelError::cli(codexToolName + ": " + said));
}

std::exception_ptr CodexClient::failure(const Subprocess::Output& output, bool completed) {
    const std::size_t size = output.stderr.size();
    const std::string tail = ToolRun::text(output.stderr).substr(size > 300 ? size - 300 : 0);
    std::string said(Text::trimmed(Text::validUTF8(tail), Text::isWhitespaceOrNewline));
    if (mentionsSignIn(said)) return std::make_exception_ptr(ModelError::notSignedIn(codexToolName));
    if (said.empty()) {
        said = output.status != 0 ? "Exited with status " + std::to_string(output.status)
               : completed        ? "The turn completed without an answer"
                                  : "The run ended before its turn completed";
    }
    return std::make_exception_ptr(ModelError::cli(codexToolName + ": " + said));
}

ModelReply CodexClient::reply(const Subprocess::Output& output) {
    std::optional<std::string> message, failed;
    bool completed = false;
    const std::string printed = ToolRun::text(output.stdout);
    std::size_t start = 0;
    while (start < printed.size()) {
        std::size_t end = printed.find('\n', start);
        if (end == std::string::npos) end = printed.size();
        if (end > start) {
            if (std::optional<CodexStream::Line> line = CodexStream::line(std::string_view(printed).substr(start, end - start))) {
                if (const auto* m = std::get_if<CodexStream::Line::Message>(&line->value)) message = m->text;
                if (const auto* f = std::get_if<CodexStream::Line::Failed>(&line->value)) failed = f->message;
                if (std::holds_alternative<CodexStream::Line::Completed>(line->value)) {
                    failed.reset();
                    completed = true;
                }
            }
        }
        start = end + 1;
    }
    if (failed) std::rethrow_exception(failure(*failed));
    if (!message || !completed || output.status != 0) std::rethrow_exception(failure(output, completed));
    return replyFromText(*message);
}

std::optional<ModelAccount> CodexClient::account(std::stop_token stop) const {
    try {
        const Codex::Account account = cli_.account(stop);
        if (!account.signedIn) return std::nullopt;
        return ModelAccount{ModelAccount::codexWay, account.planName(), account.terms(), std::nullopt};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

ModelReply CodexClient::complete(const ModelRequest& request, std::stop_token stop) const {
    const CodexRun run(request, true);
    Subprocess::Output output;
    try {
        output = Subprocess::run(cli_.executable, arguments(request, run.schemaFile, run.folder.work()),
                                 run.environment(cli_.executable), run.folder.work(), ToolRun::input(request),
                                 request.timeout, stop, ModelRequest::maxReplyBytes);
    } catch (...) {
        ToolRun::rethrowRunFailure(codexToolName);
    }
    return reply(output);
}

void CodexClient::stream(const ModelRequest& request, const ModelEventHandler& onEvent, std::stop_token stop) const {
    const CodexRun run(request, false);
    ToolRun::StreamOutcome outcome;
    CodexStream::Events events;
    Subprocess::Output output;
    const auto handle = [&](const Bytes& bytes) {
        std::optional<CodexStream::Line> line = CodexStream::line(ToolRun::text(bytes));
        if (!line) return;
        if (const auto* failed = std::get_if<CodexStream::Line::Failed>(&line->value))
            outcome.finish(failure(failed->message));
        if (std::holds_alternative<CodexStream::Line::Completed>(line->value)) outcome.finish(nullptr);
        for (const ModelEvent& event : events.events(*line)) onEvent(event);
    };
    try {
        output = Subprocess::stream(cli_.executable, arguments(request, std::nullopt, run.folder.work()),
                                    run.environment(cli_.executable), run.folder.work(), ToolRun::input(request),
                                    request.timeout, handle, stop, ModelRequest::maxReplyBytes);
    } catch (...) {
        ToolRun::rethrowRunFailure(codexToolName);
    }
    if (std::exception_ptr error = outcome.error()) std::rethrow_exception(error);
    if (outcome.done()) return;
    std::rethrow_exception(failure(output, false));
}

}  // namespace nivlet
