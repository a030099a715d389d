#pragma once

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "backends/ModelConnection.h"
#include "backends/ModelEngine.h"
#include "platform/Error.h"
#include "support/MCPHTTPClient.h"

namespace nivlet::test {

// A streaming model back-end for the page writer's tests: it replays a script of events, as a
// command-line tool reports them, to the writer's handler. A script step may also call a tool
// of the request's endpoint over HTTP, as the real tools do, on the real local tool server
// (its `toolStarted` and `tool` events come first, the result is kept for the test), or fail the
// stream. Events come from the calling thread, or in turn from several threads when asked.
//
// Scripts are JSON lines (tests/fixtures/pages/*.jsonl), one step each:
//   {"started": 3}  {"started": null}  {"text": "…"}  {"thinking": true}  {"toolStarted": true}
//   {"tool": "Read", "detail": "src/a.py"}  {"result": {}}  {"fail": "message"}
//   {"call": "search", "arguments": {"query": "…"}}
class FakeStreamingEngine : public ModelEngine {
public:
    struct Step {
        std::optional<ModelEvent> event;
        std::optional<std::pair<std::string, json>> call;  // a library tool and its arguments
        std::optional<std::string> failure;                // the stream fails with ModelError::cli
    };

    explicit FakeStreamingEngine(bool tools = true) : tools_(tools) {}

    static Step event(ModelEvent::Case value) { return {ModelEvent{std::move(value)}, std::nullopt, std::nullopt}; }
    static Step text(std::string piece) { return event(ModelEvent::Text{std::move(piece)}); }
    static Step call(std::string tool, json arguments) {
        return {std::nullopt, std::make_pair(std::move(tool), std::move(arguments)), std::nullopt};
    }
    static Step fail(std::string message) { return {std::nullopt, std::nullopt, std::move(message)}; }

    static Step stepFromJson(const json& line) {
        if (line.contains("text")) return text(line["text"].get<std::string>());
        if (line.contains("started")) {
            const json& servers = line["started"];
            return event(ModelEvent::Started{servers.is_null() ? std::nullopt
                                                                : std::optional<std::int64_t>(servers.get<std::int64_t>())});
        }
        if (line.contains("thinking")) return event(ModelEvent::Thinking{});
        if (line.contains("toolStarted")) return event(ModelEvent::ToolStarted{});
        if (line.contains("tool")) {
            const json detail = line.value("detail", json());
            return event(ModelEvent::Tool{line["tool"].get<std::string>(),
                                          detail.is_null() ? std::nullopt : std::optional<std::string>(detail.get<std::string>())});
        }
        if (line.contains("result")) return event(ModelEvent::Result{});
        if (line.contains("call")) return call(line["call"].get<std::string>(), line.value("arguments", json::object()));
        if (line.contains("fail")) return fail(line["fail"].get<std::string>());
        throw std::runtime_error("not a script step: " + line.dump());
    }

    static std::vector<Step> fixture(const std::string& name) {
        std::ifstream in(std::filesystem::path(NIVLET_FIXTURES) / "pages" / name);
        if (!in) throw std::runtime_error("no fixture " + name);
        std::vector<Step> steps;
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) steps.push_back(stepFromJson(json::parse(line)));
        return steps;
    }

    // The next stream replays `steps`.
    FakeStreamingEngine& plays(std::vector<Step> steps) {
        std::lock_guard lock(mutex_);
        scripts_.push_back(std::move(steps));
        return *this;
    }
    // Events go out from this many threads in turn: event i from thread i mod n, each after the
    // one before it was handled, or after the handler called `passOn()`.
    FakeStreamingEngine& threads(std::size_t count) {
        threads_ = std::max<std::size_t>(count, 1);
        return *this;
    }
    // Called by the handler of the event being delivered: the next event may start now,
    // while this one's handling goes on.
    void passOn() {
        std::lock_guard lock(mutex_);
        turn_ = std::max(turn_, delivering_ + 1);
        turned_.notify_all();
    }

    std::vector<ModelRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // What each tool call over HTTP gave, in order.
    std::vector<MCPHTTPClient::ToolResult> toolResults() const {
        std::lock_guard lock(mutex_);
        return results_;
    }

    static ModelConnection connection(std::shared_ptr<FakeStreamingEngine> engine) {
        return ModelConnection::given(std::move(engine));
    }

    bool usesTools() const override { return tools_; }
    std::optional<ModelAccount> account(std::stop_token) const override { return std::nullopt; }
    ModelReply complete(const ModelRequest&, std::stop_token) const override {
        throw std::logic_error("the streaming fake engine only streams");
    }
    using ModelEngine::complete;

    void stream(const ModelRequest& request, const ModelEventHandler& onEvent, std::stop_token stop) const override {
        std::vector<Step> script;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            if (scripts_.empty()) throw std::logic_error("the streaming fake engine was sent more requests than scripted");
            script = std::move(scripts_.front());
            scripts_.erase(scripts_.begin());
            turn_ = 0;
            delivering_ = 0;
        }
        std::optional<MCPHTTPClient> client;
        if (request.tools) {
            client.emplace(request.tools->url);
            client->initialize(stop);
        }
        std::exception_ptr failure;
        const auto deliver = [&](std::size_t from) {
            for (std::size_t i = from; i < script.size(); i += threads_) {
                {
                    std::unique_lock lock(mutex_);
                    turned_.wait(lock, [&] { return turn_ >= i; });
                    if (failure) return;
                    delivering_ = i;
                }
                try {
                    play(script[i], client, onEvent, stop);
                } catch (...) {
                    std::lock_guard lock(mutex_);
                    failure = std::current_exception();
                }
                std::lock_guard lock(mutex_);
                turn_ = std::max(turn_, i + 1);
                if (failure) turn_ = script.size();
                turned_.notify_all();
            }
        };
        if (threads_ == 1) {
            deliver(0);
        } else {
            std::vector<std::jthread> running;
            for (std::size_t t = 0; t < threads_; ++t) running.emplace_back(deliver, t);
        }
        if (failure) std::rethrow_exception(failure);
    }

private:
    void play(const Step& step, std::optional<MCPHTTPClient>& client,
              const ModelEventHandler& onEvent, std::stop_token stop) const {
        if (stop.stop_requested()) throw Cancelled();
        if (step.failure) throw ModelError::cli(*step.failure);
        if (step.event) {
            onEvent(*step.event);
            return;
        }
        const auto& [tool, arguments] = *step.call;
        if (!client) throw std::logic_error("a tool call in a script streamed without a tool endpoint");
        // As the claude tool reports a call: it starts, then its name and first telling argument.
        onEvent(ModelEvent{ModelEvent::ToolStarted{}});
        std::optional<std::string> detail;
        for (const char* field : {"path", "file_path", "command", "name", "query", "pattern", "id"})
            if (arguments.contains(field) && arguments[field].is_string() && !arguments[field].get<std::string>().empty()) {
                detail = arguments[field].get<std::string>();
                break;
            }
        onEvent(ModelEvent{ModelEvent::Tool{"mcp__library__" + tool, detail}});
        MCPHTTPClient::ToolResult result = client->call(tool, arguments, stop);
        std::lock_guard lock(mutex_);
        results_.push_back(std::move(result));
    }

    bool tools_;
    std::size_t threads_ = 1;
    mutable std::mutex mutex_;
    mutable std::condition_variable turned_;
    mutable std::size_t turn_ = 0;
    mutable std::size_t delivering_ = 0;
    mutable std::vector<std::vector<Step>> scripts_;
    mutable std::vector<ModelRequest> requests_;
    mutable std::vector<MCPHTTPClient::ToolResult> results_;
};

}  // namespace nivlet::test
