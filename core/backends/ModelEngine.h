#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "backends/ModelRequest.h"
#include "platform/Error.h"

namespace nivlet {

using ModelEventHandler = std::function<void(const ModelEvent&)>;

// What every back-end does. Engines hold only their configuration and may be used from any
// thread; a call blocks its thread until it ends and stops when `stop` is requested.
class ModelEngine {
public:
    virtual ~ModelEngine() = default;

    // Whether the engine can lend the model the library's tools.
    virtual bool usesTools() const = 0;
    // The signed-in account, or nothing; never fails.
    virtual std::optional<ModelAccount> account(std::stop_token stop = {}) const = 0;
    // Runs the request once and returns the reply.
    virtual ModelReply complete(const ModelRequest& request, std::stop_token stop = {}) const = 0;
    // Runs the request and hands each event to `onEvent` as it arrives, on the engine's
    // reading thread; returns when the run ended well.
    virtual void stream(const ModelRequest& request, const ModelEventHandler& onEvent,
                        std::stop_token stop = {}) const = 0;

    template <class T>
    T complete(const ModelRequest& request, std::stop_token stop = {}) const {
        return decoded<T>(complete(request, stop));
    }
};

// A request held back because its text looks like it holds credentials.
class SecretHeld : public Error {
public:
    explicit SecretHeld(std::vector<std::string> kinds);
    const std::vector<std::string>& kinds() const noexcept { return kinds_; }
    // The kinds as a list in the reader's language: "AWS key and JSON web token".
    static std::string named(const std::vector<std::string>& kinds);

    bool operator==(const SecretHeld& other) const { return kinds_ == other.kinds_; }

private:
    std::vector<std::string> kinds_;
};

// An engine that screens every request's text before `base` may send it.
class ScanningEngine : public ModelEngine {
public:
    explicit ScanningEngine(std::shared_ptr<const ModelEngine> base) : base_(std::move(base)) {}

    const std::shared_ptr<const ModelEngine>& base() const { return base_; }

    bool usesTools() const override { return base_->usesTools(); }
    std::optional<ModelAccount> account(std::stop_token stop = {}) const override { return base_->account(stop); }
    ModelReply complete(const ModelRequest& request, std::stop_token stop = {}) const override;
    void stream(const ModelRequest& request, const ModelEventHandler& onEvent,
                std::stop_token stop = {}) const override;
    using ModelEngine::complete;

    // Throws `SecretHeld` when the system prompt and the prompt, joined by a line feed, hold
    // credential-like text.
    static void screen(const ModelRequest& request);

private:
    std::shared_ptr<const ModelEngine> base_;
};

}  // namespace nivlet
