#pragma once

#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "ai/ModelConnection.h"
#include "ai/ModelEngine.h"
#include "platform/Error.h"

namespace nivlet::test {

// A model back-end for the writers' tests: it records every request it is sent and answers each
// in turn from a script of replies (JSON texts, usually fixture files written from the writers'
// schemas) or failures. A reply that is not JSON comes back as the real engines report it:
// `ModelError` malformed. A stop requested before or during a call ends it with `Cancelled`.
class FakeEngine : public ModelEngine {
public:
    // Called with each request before it is answered: a test stands in here for what the model
    // does meanwhile (calling the session's tools, the reader cancelling).
    using During = std::function<void(const ModelRequest&, std::stop_token)>;

    explicit FakeEngine(bool tools = false) : tools_(tools) {}

    // The next call answers with `reply`.
    FakeEngine& replies(std::string reply) {
        std::lock_guard lock(mutex_);
        script_.push_back({std::move(reply), nullptr});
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
        script_.push_back({"", std::make_exception_ptr(std::move(error))});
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
    struct Step {
        std::string reply;
        std::exception_ptr failure;
    };

    bool tools_;
    During during_;
    mutable std::mutex mutex_;
    std::vector<Step> script_;
    mutable std::size_t next_ = 0;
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
