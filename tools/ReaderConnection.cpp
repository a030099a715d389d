#include "ReaderConnection.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "backends/ClaudeClient.h"

namespace nivlet::tools {

namespace {

std::filesystem::path foundTool(const std::string& name) {
    const std::vector<CLIInstall> installs = name == "claude" ? ClaudeCodeTool::installs() : Codex::installs();
    if (installs.empty()) throw ConfigurationError("No " + name + " tool found; give its path with --cli");
    return installs.front().path;
}

}  // namespace

ModelConnection readerConnection(const std::string& engine, const std::optional<std::filesystem::path>& cli,
                                 const std::string& apiBase) {
    if (engine == "claude") return ModelConnection::claudeCode(ClaudeCodeTool{cli ? *cli : foundTool("claude")});
    if (engine == "codex") return ModelConnection::codex(Codex{cli ? *cli : foundTool("codex")});
    const char* key = std::getenv("ANTHROPIC_API_KEY");
    if (apiBase.empty()) return ModelConnection::apiKey(key ? key : "");
    auto client = std::make_shared<ClaudeClient>(key ? key : "", HTTPSession::shared(), 1.0);
    client->base(apiBase, true);
    return ModelConnection::given(std::move(client));
}

std::string defaultModel(const std::string& engine) {
    return engine == "codex" ? Codex::defaultModel : ModelConnection::defaultModel;
}

bool ConnectionOptions::take(Arguments& arguments) {
    if (arguments.flag("--send-secrets")) return confirmed = true;
    if (auto given = arguments.value("--engine")) engine = std::move(*given);
    else if (auto named = arguments.value("--model")) model = std::move(*named);
    else if (auto base = arguments.value("--api-base")) apiBase = std::move(*base);
    else if (auto path = arguments.value("--cli")) cli = std::move(*path);
    else return false;
    return true;
}

void ConnectionOptions::checkEngine(std::string_view engines) const {
    std::string list;
    bool known = false;
    for (std::size_t start = 0; start < engines.size();) {
        const std::size_t end = std::min(engines.find(' ', start), engines.size());
        const std::string_view one = engines.substr(start, end - start);
        known = known || one == engine;
        list += (list.empty() ? "" : end == engines.size() ? " or " : ", ") + std::string(one);
        start = end + 1;
    }
    if (!known) throw UsageFault{"--engine is " + list + ", not " + Arguments::quoted(engine)};
}

}  // namespace nivlet::tools
