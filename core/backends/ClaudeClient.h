#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "backends/ModelEngine.h"
#include "platform/HTTPSession.h"

namespace nivlet {

// The engine of the Anthropic Messages API with the reader's own key. One request per
// attempt, up to three attempts for passing failures; no streaming and no tools.
//
// The key is never printed: nothing here writes the client or its requests to a stream, and
// failures carry the API's message, not the request.
class ClaudeClient : public ModelEngine {
public:
    // Waits `seconds` unless `stop` is requested first (then throws `Cancelled`).
    using Sleeper = std::function<void(double seconds, std::stop_token stop)>;

    static constexpr const char* defaultBase = "https://api.anthropic.com";
    static constexpr int attempts = 3;
    static constexpr double maxDelay = 20;

    ClaudeClient(std::string apiKey, std::shared_ptr<HTTPSession> session, double backoff);

    // The API's base address (a setting; the public address by default). It must use https;
    // plain http to the loopback interface is accepted only when `loopbackHTTP` is set, for
    // tests against a local server.
    ClaudeClient& base(std::string address, bool loopbackHTTP = false);
    // How retries wait; a real monotonic sleep by default.
    ClaudeClient& sleeper(Sleeper sleep);

    const std::string& apiKey() const { return apiKey_; }
    const std::shared_ptr<HTTPSession>& session() const { return session_; }
    double backoff() const { return backoff_; }

    // The address every request goes to: the base and "/v1/messages".
    std::string endpoint() const;

    bool usesTools() const override { return false; }
    std::optional<ModelAccount> account(std::stop_token stop = {}) const override;
    ModelReply complete(const ModelRequest& request, std::stop_token stop = {}) const override;
    void stream(const ModelRequest& request, const ModelEventHandler& onEvent,
                std::stop_token stop = {}) const override;
    using ModelEngine::complete;

    // The HTTP request of one attempt.
    OutgoingHTTPRequest makeRequest(const ModelRequest& request) const;
    // The wait after attempt `attempt` (1-based): `retryAfter` when given, else the backoff
    // doubled per attempt with up to a quarter of jitter; at most `maxDelay`.
    double retryDelay(int attempt, std::optional<double> retryAfter) const;
    // A "retry-after" header read as seconds: a finite decimal number that is not negative,
    // white space around it allowed; anything else is no value.
    static std::optional<double> retryAfterSeconds(const std::optional<std::string>& header);

private:
    ModelReply attempt(const ModelRequest& request, std::stop_token stop) const;

    std::string apiKey_;
    std::shared_ptr<HTTPSession> session_;
    double backoff_;
    std::string base_ = defaultBase;
    bool loopbackHTTP_ = false;
    Sleeper sleep_;
};

}  // namespace nivlet
