#include "ReaderConnection.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "backends/ClaudeClient.h"

namespace nivlet::tools {

namespace {

std::filesystem::path foundTool(const std::string& name) {
    const std::vector<CLIInstall> installs = name == "claude" ? ClaudeCodeTool::installs() : Codex::installs();
    if (installs.empty()) throw ConfigurationError("No " + name + " tool found; give its path with --cli");
    return installs.front().url;
}

}  // namespace

ModelConnection readerConnection(const std::string& engine, const std::optional<std::filesystem::path>& cli,
                                 const std::string& apiBase) {
    if (engine == "claude") return ModelConnection::claudeCode(ClaudeCodeTool{cli ? *cli : foundTool("claude")});
    if (engine == "codex") return ModelConnection::codex(Codex{cli ? *cli : foundTool("codex")});
    const char* key = std::getenv("ANTHROPIC_API_KEY");
    if (apiBase.empty()) return ModelConnection::apiKey(key ? key : "");
    auto client = std::make_shared<ClaudeClient>(key ? key : "", HttpSession::shared(), 1.0);
    client->base(apiBase, true);
    return ModelConnection::given(std::move(client));
}

std::string defaultModel(const std::string& engine) {
    return engine == "codex" ? Codex::defaultModel : ModelConnection::defaultModel;
}

bool ConnectionOptions::take(const std::vector<std::string>& arguments, std::size_t& i) {
    const std::string& argument = arguments[i];
    if (argument == "--send-secrets") return confirmed = true;
    if (i + 1 >= arguments.size()) return false;
    std::string* value = argument == "--engine" ? &engine
                         : argument == "--model" ? &model
                         : argument == "--api-base" ? &apiBase
                                                    : nullptr;
    if (argument == "--cli") cli = arguments[++i];
    else if (value) *value = arguments[++i];
    else return false;
    return true;
}

}  // namespace nivlet::tools
