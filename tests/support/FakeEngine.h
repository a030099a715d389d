#pragma once

#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "backends/ModelConnection.h"
#include "backends/ModelEngine.h"
#include "backends/ModelError.h"
#include "platform/Error.h"
#include "support/MCPHTTPClient.h"

namespace nivlet::test {

// A model back-end for the writers' tests: it records every request it is sent and answers each
// in turn from a script of replies (JSON texts, usually fixture files written from the writers'
// schemas) or failures. A reply that is not JSON comes back as the real engines report it:
// `ModelError` malformed. A stop requested before or during a call ends it with `Cancelled`.
//
// In its tool mode it also does what the claude and codex tools do with a request's tool
// endpoint: before it answers, it connects to the endpoint over HTTP as an MCP client
// (initialize, tools/list) and makes the tool calls scripted for that answer, in order. What
// each visit saw is kept for the test. A visit that the endpoint does not answer ends the call
// with `ModelError` cli, as a tool run whose server failed would.
class FakeEngine : public ModelEngine {
public:
    // One connection to a request's tool endpoint: the tools it was offered and what each
    // scripted call returned.
    struct ToolVisit {
        std::string url;
        std::vector<std::string> offered;
        std::vector<MCPHTTPClient::ToolResult> results;
    };

    // Called with each request before it is answered: a test stands in here for what the model
    // does meanwhile (calling the session's tools, the reader cancelling).
    using During = std::function<void(const ModelRequest&, std::stop_token)>;

    explicit FakeEngine(bool tools = false) : tools_(tools) {}

    // Before the next scripted answer (`replies`, `fails`), the model calls `tool` with
    // `arguments` through the request's tool endpoint; calls add up in order.
    FakeEngine& calls(std::string tool, json arguments = json::object()) {
        std::lock_guard lock(mutex_);
        calls_.push_back({std::move(tool), std::move(arguments)});
        return *this;
    }
    // The next call answers with `reply`.
    FakeEngine& replies(std::string reply) {
        std::lock_guard lock(mutex_);
        script_.push_back({std::move(reply), nullptr, std::exchange(calls_, {})});
        return *this;
    }
    // The next call answers with the text of a file under tests/fixtures/writers.
    FakeEngine& repliesWithFixture(const std::string& name) {
        std::ifstream in(std::filesystem::path(NIVLET_FIXTURES) / "writers" / name);
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().empty()) throw std::runtime_error("no fixture " + name);
        return replies(text.str());
    }
    // The next call fails with `error`: `ModelError::truncated()`, `SecretHeld({"AWS key"})`, …
    template <class E>
    FakeEngine& fails(E error) {
        std::lock_guard lock(mutex_);
        script_.push_back({"", std::make_exception_ptr(std::move(error)), std::exchange(calls_, {})});
        return *this;
    }
    FakeEngine& during(During during) {
        during_ = std::move(during);
        return *this;
    }

    std::vector<ModelRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::vector<ToolVisit> visits() const {
        std::lock_guard lock(mutex_);
        return visits_;
    }

    // A connection whose engine is this one; screened for credentials like any other.
    static ModelConnection connection(std::shared_ptr<FakeEngine> engine) {
        return ModelConnection::given(std::move(engine));
    }

    bool usesTools() const override { return tools_; }
    std::optional<ModelAccount> account(std::stop_token) const override { return std::nullopt; }

    ModelReply complete(const ModelRequest& request, std::stop_token stop = {}) const override {
        if (stop.stop_requested()) throw Cancelled();
        Step step;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            if (next_ >= script_.size()) throw std::logic_error("the fake engine was sent more requests than scripted");
            step = script_[next_++];
        }
        if (!step.calls.empty()) visit(request, step.calls, stop);
        if (during_) during_(request, stop);
        if (stop.stop_requested()) throw Cancelled();
        if (step.failure) std::rethrow_exception(step.failure);
        return replyFromText(step.reply);
    }
    using ModelEngine::complete;

    void stream(const ModelRequest&, const ModelEventHandler&, std::stop_token) const override {
        throw std::logic_error("the writers' fake engine does not stream");
    }

private:
    struct Call {
        std::string tool;
        json arguments;
    };
    struct Step {
        std::string reply;
        std::exception_ptr failure;
        std::vector<Call> calls;
    };

    void visit(const ModelRequest& request, const std::vector<Call>& calls, std::stop_token stop) const {
        if (!tools_ || !request.tools)
            throw std::logic_error("tool calls were scripted for a request that carries no tool endpoint");
        ToolVisit visit{request.tools->url, {}, {}};
        try {
            MCPHTTPClient client(request.tools->url);
            client.initialize(stop);
            visit.offered = client.toolNames(stop);
            for (const Call& call : calls) visit.results.push_back(client.call(call.tool, call.arguments, stop));
        } catch (const Cancelled&) {
            throw;
        } catch (const std::exception& error) {
            remember(std::move(visit));
            throw ModelError::cli(std::string("the library's tools failed: ") + error.what());
        }
        remember(std::move(visit));
    }
    void remember(ToolVisit visit) const {
        std::lock_guard lock(mutex_);
        visits_.push_back(std::move(visit));
    }

    bool tools_;
    During during_;
    mutable std::mutex mutex_;
    std::vector<Step> script_;
    std::vector<Call> calls_;  // waiting for the next scripted answer
    mutable std::size_t next_ = 0;
    mutable std::vector<ToolVisit> visits_;
    mutable std::vector<ModelRequest> requests_;
};

// A request's settings in one line: effort, token limit, time-out, whether time-outs are retried
// and whether it carries a tool endpoint ("low 1500 90s retried").
inline std::string settings(const ModelRequest& request) {
    std::string line = request.effort + " " + std::to_string(request.maxTokens) + " " +
                       std::to_string(static_cast<long long>(request.timeout)) + "s";
    if (request.retriesTimeouts) line += " retried";
    if (request.tools) line += " tools";
    return line;
}

}  // namespace nivlet::test
