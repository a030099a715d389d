#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>

#include "backends/ClaudeCodeClient.h"
#include "backends/CodexClient.h"
#include "backends/ModelEngine.h"
#include "platform/HTTPSession.h"

namespace nivlet {

// Which back-end the reader chose. The API key is held here as the caller passed it and is
// never printed: the connection has no text form.
class ModelConnection {
public:
    struct APIKey {
        std::string key;
        bool operator==(const APIKey&) const = default;
    };
    // A connection whose requests the reader agreed to send although they hold credentials.
    struct SecretsConfirmed {
        std::shared_ptr<const ModelConnection> inner;
        bool operator==(const SecretsConfirmed& other) const { return *inner == *other.inner; }
    };
    // An engine the caller built: a local stand-in of a back-end (the tests' fake engine, an
    // API engine pointed at a loopback address). It is screened like any other.
    struct Given {
        std::shared_ptr<const ModelEngine> engine;
        bool operator==(const Given& other) const { return engine == other.engine; }
    };
    using Case = std::variant<APIKey, ClaudeCodeTool, Codex, SecretsConfirmed, Given>;

    static constexpr const char* defaultModel = "claude-sonnet-5-5";

    static ModelConnection apiKey(std::string key) { return ModelConnection(APIKey{std::move(key)}); }
    static ModelConnection claudeCode(ClaudeCodeTool tool) { return ModelConnection(std::move(tool)); }
    static ModelConnection codex(Codex tool) { return ModelConnection(std::move(tool)); }
    static ModelConnection given(std::shared_ptr<const ModelEngine> engine) {
        return ModelConnection(Given{std::move(engine)});
    }

    const Case& value() const { return value_; }
    bool operator==(const ModelConnection&) const = default;

    // The back-end's own engine, never screened.
    std::shared_ptr<const ModelEngine> engine(std::shared_ptr<HTTPSession> session, double backoff) const;
    // The engine every call goes through: screened for credentials unless confirmed.
    std::shared_ptr<const ModelEngine> screenedEngine(std::shared_ptr<HTTPSession> session, double backoff) const;
    // This connection marked as confirmed; never nested twice.
    ModelConnection confirmingSecrets() const;
    bool usesTools() const;

    // One structured call: 600 seconds, time-outs retried, no tools.
    ModelReply send(const std::string& model, const std::string& system, const json& schema,
                    const std::string& prompt, const std::string& effort, std::int64_t maxTokens,
                    std::shared_ptr<HTTPSession> session, std::stop_token stop = {}) const;
    template <class T>
    T send(const std::string& model, const std::string& system, const json& schema, const std::string& prompt,
           const std::string& effort, std::int64_t maxTokens, std::shared_ptr<HTTPSession> session,
           std::stop_token stop = {}) const {
        return decoded<T>(send(model, system, schema, prompt, effort, maxTokens, std::move(session), stop));
    }
    void stream(const ModelRequest& request, const ModelEventHandler& onEvent, std::stop_token stop = {}) const;

private:
    explicit ModelConnection(Case value) : value_(std::move(value)) {}
    Case value_;
};

}  // namespace nivlet
