#include "backends/ClaudeCodeClient.h"

#include "backends/ClaudeStream.h"
#include "backends/ModelError.h"
#include "platform/Json.h"
#include "platform/Text.h"

namespace nivlet {

namespace {

const std::string claudeToolName = ClaudeCodeTool::displayName;

// The tool's own sign-in settings; nothing else of the reader's environment is passed on.
const std::vector<std::string> claudeSignInVariables = {"CLAUDE_CONFIG_DIR", "CLAUDE_CODE_OAUTH_TOKEN"};

// One field of the result object: absent or null is no value, another type spoils the read.
template <class T>
bool readField(const json& object, const char* key, std::optional<T>& field) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return true;
    if constexpr (std::is_same_v<T, bool>) {
        if (!found->is_boolean()) return false;
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        if (!found->is_number_integer()) return false;
    } else {
        if (!found->is_string()) return false;
    }
    field = found->get<T>();
    return true;
}

struct RunResult {
    std::optional<bool> isError;
    std::optional<std::string> result;
    std::optional<std::string> stopReason;
    std::optional<std::int64_t> apiErrorStatus;
    std::optional<std::string> subtype;
};

std::optional<RunResult> readResult(const std::optional<json>& parsed) {
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const json object = camelCaseKeys(*parsed);
    RunResult result;
    if (!readField(object, "isError", result.isError) || !readField(object, "result", result.result) ||
        !readField(object, "stopReason", result.stopReason) ||
        !readField(object, "apiErrorStatus", result.apiErrorStatus) || !readField(object, "subtype", result.subtype))
        return std::nullopt;
    return result;
}

// Each run gets its own empty working folder and its files: the system prompt, and with tools
// the MCP configuration, whose URL holds the tool session's secret token.
struct ClaudeCodeRun {
    ToolRun::RunFolder folder{"ClaudeCode", claudeToolName};
    ClaudeCodeClient::RunFiles files;

    explicit ClaudeCodeRun(const ModelRequest& request) {
        files.systemPrompt = folder.write("system-prompt.txt", ClaudeCodeClient::systemText(request));
        if (request.tools) files.mcpConfig = folder.write("mcp.json", ClaudeCodeClient::mcpConfig(*request.tools));
    }
};

}  // namespace

std::string ClaudeCodeTool::Account::planName() const {
    const std::string lowered = plan ? Text::lowercased(*plan) : "";
    if (lowered == "free") return "Free plan";
    if (lowered == "pro") return "Pro plan";
    if (lowered == "max") return "Max plan";
    if (lowered == "ultra") return "Ultra plan";
    if (lowered == "team") return "Team plan";
    if (lowered == "enterprise") return "Enterprise plan";
    return method == "claude.ai" ? "Claude plan" : "Claude Console";
}

ModelTerms ClaudeCodeTool::Account::terms() const {
    const std::string lowered = plan ? Text::lowercased(*plan) : "";
    if (lowered == "team" || lowered == "enterprise") return ModelTerms::commercial;
    if (lowered == "free" || lowered == "pro" || lowered == "max" || lowered == "ultra") return ModelTerms::consumer;
    return method == "claude.ai" ? ModelTerms::consumer : ModelTerms::commercial;
}

std::vector<CLIInstall> ClaudeCodeTool::installs(std::stop_token stop) {
    return CLIInstall::find("claude", ClaudeCode::knownPaths(), stop);
}

ClaudeCodeTool::Account ClaudeCodeTool::account(std::stop_token stop) const {
    const ToolRun::RunFolder folder("ClaudeCode", claudeToolName);
    const Subprocess::Output output =
        Subprocess::run(executable, {"auth", "status"}, ToolRun::environment(executable, claudeSignInVariables),
                        folder.work(), {}, statusTimeout, stop);
    const std::string printed = ToolRun::text(output.stdout);
    const std::optional<json> status = Json::parse(printed);
    const auto field = [&](const char* key) -> std::optional<std::string> {
        auto found = status->find(key);
        if (found == status->end() || found->is_null()) return std::nullopt;
        if (!found->is_string()) throw ModelError::malformed(firstBytes(printed, 200));
        return found->get<std::string>();
    };
    if (!status || !status->is_object() || !status->contains("loggedIn") || !(*status)["loggedIn"].is_boolean())
        throw ModelError::malformed(firstBytes(printed, 200));
    return Account{(*status)["loggedIn"].get<bool>(), field("email"), field("subscriptionType"), field("authMethod")};
}

const std::vector<std::string>& ClaudeCodeClient::isolationArguments() {
    static const std::vector<std::string> tail = {"--tools", "", "--setting-sources", "", "--strict-mcp-config",
                                                  "--disable-slash-commands"};
    return tail;
}

std::vector<std::string> ClaudeCodeClient::toolArguments(const std::filesystem::path& mcpConfig) {
    // Built-in tools stay off and the reader's settings and servers unloaded; the library's
    // server is the only one, and only its tools are allowed without asking.
    std::vector<std::string> tail = isolationArguments();
    tail.insert(tail.end(), {"--mcp-config", mcpConfig.string(), "--allowedTools", "mcp__library"});
    return tail;
}

std::string ClaudeCodeClient::mcpConfig(const ToolEndpoint& endpoint) {
    const json config = {{"mcpServers", {{"library", {{"type", "http"}, {"url", endpoint.url}}}}}};
    return Json::write(config);
}

std::string ClaudeCodeClient::systemText(const ModelRequest& request) {
    return request.tools ? request.tools->systemPrompt(request.system) : request.system;
}

std::string ClaudeCodeClient::schemaText(const ModelRequest& request) {
    if (!request.schema) return "{}";
    // Sorted keys (nlohmann's objects are ordered maps) and "\/" as Apple's JSON writer has it.
    const std::string compact = request.schema->dump();
    std::string escaped;
    escaped.reserve(compact.size());
    for (char c : compact) {
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::vector<std::string> ClaudeCodeClient::oneShotArguments(const ModelRequest& request, const RunFiles& files) {
    std::vector<std::string> arguments = {
        "-p", "--output-format", "json", "--model", request.model, "--effort", request.effort,
        "--system-prompt-file", files.systemPrompt.string(), "--json-schema", schemaText(request),
        "--no-session-persistence"};
    const std::vector<std::string> tail = files.mcpConfig ? toolArguments(*files.mcpConfig) : isolationArguments();
    arguments.insert(arguments.end(), tail.begin(), tail.end());
    return arguments;
}

std::vector<std::string> ClaudeCodeClient::streamArguments(const ModelRequest& request, const RunFiles& files) {
    std::vector<std::string> arguments = {
        "-p", "--output-format", "stream-json", "--verbose", "--include-partial-messages", "--model", request.model,
        "--effort", request.effort, "--system-prompt-file", files.systemPrompt.string(), "--no-session-persistence"};
    const std::vector<std::string> tail = files.mcpConfig ? toolArguments(*files.mcpConfig) : isolationArguments();
    arguments.insert(arguments.end(), tail.begin(), tail.end());
    return arguments;
}

std::optional<ModelAccount> ClaudeCodeClient::account(std::stop_token stop) const {
    try {
        const ClaudeCodeTool::Account account = cli_.account(stop);
        if (!account.signedIn) return std::nullopt;
        return ModelAccount{ModelAccount::claudeCodeWay, account.planName(), account.terms(), account.email};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

ModelReply ClaudeCodeClient::reply(const Subprocess::Output& output) {
    const std::string printed = ToolRun::text(output.stdout);
    const std::optional<json> parsed = Json::parse(printed);
    const std::optional<RunResult> result = readResult(parsed);
    if (!result)
        throw ModelError::cli(
            claudeToolName + ": " +
            ToolRun::outputStart(output.stderr.empty() ? output.stdout : output.stderr, output.status));

    if (result->isError.value_or(false)) {
        const std::string message = result->result.value_or("");
        if (result->apiErrorStatus) throw ModelError::http(*result->apiErrorStatus, message);
        if (ClaudeStream::asksToSignIn(message)) throw ModelError::notSignedIn(claudeToolName);
        std::string said = !message.empty()                         ? message
                           : result->subtype && !result->subtype->empty() ? *result->subtype
                                                                          : "Exited with status " + std::to_string(output.status);
        throw ModelError::cli(claudeToolName + ": " + said);
    }
    if (result->stopReason == "refusal") throw ModelError::refused();
    if (result->stopReason == "max_tokens") throw ModelError::truncated();

    // A structured reply is read from its own member; one that is neither object nor array
    // (which could not be written back as a document) falls back to the result text.
    auto structured = parsed->find("structured_output");
    if (structured != parsed->end() && (structured->is_object() || structured->is_array()))
        return replyFromText(structured->dump(), ReplyCut::bytes);
    return replyFromText(result->result.value_or(""), ReplyCut::bytes);
}

ModelReply ClaudeCodeClient::complete(const ModelRequest& request, std::stop_token stop) const {
    const ClaudeCodeRun run(request);
    Subprocess::Output output;
    try {
        output = Subprocess::run(cli_.executable, oneShotArguments(request, run.files),
                                 ToolRun::environment(cli_.executable, claudeSignInVariables), run.folder.work(),
                                 ToolRun::input(request), request.timeout, stop, ModelRequest::maxReplyBytes);
    } catch (...) {
        ToolRun::rethrowRunFailure(claudeToolName);
    }
    return reply(output);
}

void ClaudeCodeClient::handleLine(const Bytes& line, ToolRun::StreamOutcome& outcome,
                                  const ModelEventHandler& onEvent) {
    for (const ModelEvent& event : ClaudeStream::events(ToolRun::text(line))) {
        if (const auto* result = std::get_if<ModelEvent::Result>(&event.value))
            outcome.finish(ClaudeStream::failure(result->error, result->status, result->stopReason));
        onEvent(event);
    }
}

void ClaudeCodeClient::stream(const ModelRequest& request, const ModelEventHandler& onEvent,
                              std::stop_token stop) const {
    const ClaudeCodeRun run(request);
    ToolRun::StreamOutcome outcome;
    Subprocess::Output output;
    try {
        output = Subprocess::stream(
            cli_.executable, streamArguments(request, run.files),
            ToolRun::environment(cli_.executable, claudeSignInVariables), run.folder.work(), ToolRun::input(request),
            request.timeout, [&](const Bytes& line) { handleLine(line, outcome, onEvent); }, stop,
            ModelRequest::maxReplyBytes);
    } catch (...) {
        ToolRun::rethrowRunFailure(claudeToolName);
    }
    if (std::exception_ptr error = outcome.error()) std::rethrow_exception(error);
    if (outcome.done()) return;
    throw ModelError::cli(claudeToolName + ": " + ToolRun::outputStart(output.stderr, output.status));
}

}  // namespace nivlet
