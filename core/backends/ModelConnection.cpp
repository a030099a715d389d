#include "backends/ModelConnection.h"

#include "backends/ClaudeClient.h"

namespace nivlet {

std::shared_ptr<const ModelEngine> ModelConnection::engine(std::shared_ptr<HTTPSession> session,
                                                           double backoff) const {
    struct Make {
        std::shared_ptr<HTTPSession>& session;
        double backoff;
        std::shared_ptr<const ModelEngine> operator()(const APIKey& key) const {
            return std::make_shared<ClaudeClient>(key.key, session, backoff);
        }
        std::shared_ptr<const ModelEngine> operator()(const ClaudeCodeTool& tool) const {
            return std::make_shared<ClaudeCodeClient>(tool);
        }
        std::shared_ptr<const ModelEngine> operator()(const Codex& tool) const {
            return std::make_shared<CodexClient>(tool);
        }
        std::shared_ptr<const ModelEngine> operator()(const SecretsConfirmed& confirmed) const {
            return confirmed.inner->engine(session, backoff);
        }
        std::shared_ptr<const ModelEngine> operator()(const Given& given) const { return given.engine; }
    };
    return std::visit(Make{session, backoff}, value_);
}

std::shared_ptr<const ModelEngine> ModelConnection::screenedEngine(std::shared_ptr<HTTPSession> session,
                                                                   double backoff) const {
    std::shared_ptr<const ModelEngine> raw = engine(std::move(session), backoff);
    if (std::holds_alternative<SecretsConfirmed>(value_)) return raw;
    return std::make_shared<ScanningEngine>(std::move(raw));
}

ModelConnection ModelConnection::confirmingSecrets() const {
    if (std::holds_alternative<SecretsConfirmed>(value_)) return *this;
    return ModelConnection(SecretsConfirmed{std::make_shared<const ModelConnection>(*this)});
}

bool ModelConnection::usesTools() const { return engine(HTTPSession::shared(), 1.0)->usesTools(); }

ModelReply ModelConnection::send(const std::string& model, const std::string& system, const json& schema,
                                 const std::string& prompt, const std::string& effort, std::int64_t maxTokens,
                                 std::shared_ptr<HTTPSession> session, std::stop_token stop) const {
    const ModelRequest request{model, system, prompt, schema, effort, maxTokens, 600, true, std::nullopt};
    return screenedEngine(std::move(session), 1.0)->complete(request, stop);
}

void ModelConnection::stream(const ModelRequest& request, const ModelEventHandler& onEvent,
                             std::stop_token stop) const {
    screenedEngine(HTTPSession::shared(), 1.0)->stream(request, onEvent, stop);
}

std::optional<ModelAccount> ModelAccount::of(const ModelConnection& connection, std::stop_token stop) {
    return connection.screenedEngine(HTTPSession::shared(), 1.0)->account(stop);
}

}  // namespace nivlet
