#include "ReaderConnection.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "ai/ClaudeClient.h"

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

}  // namespace nivlet::tools
