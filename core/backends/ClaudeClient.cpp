#include "backends/ClaudeClient.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <random>

#include "platform/Json.h"
#include "platform/Text.h"

namespace nivlet {

namespace {

// A failure worth another attempt, with the wait the server asked for.
struct Transient {
    std::exception_ptr error;
    std::optional<double> retryAfter;
};

void monotonicSleep(double seconds, std::stop_token stop) {
    std::mutex lock;
    std::condition_variable_any wake;
    std::unique_lock held(lock);
    wake.wait_for(held, stop, std::chrono::duration<double>(seconds), [] { return false; });
    if (stop.stop_requested()) throw Cancelled();
}

bool isTransientCode(URLError::Code code) {
    using Code = URLError::Code;
    return code == Code::timedOut || code == Code::networkConnectionLost || code == Code::notConnectedToInternet ||
           code == Code::cannotConnectToHost || code == Code::cannotFindHost || code == Code::dnsLookupFailed;
}

bool isTransientStatus(long status) {
    return status == 408 || status == 409 || status == 429 || (status >= 500 && status <= 599);
}

// The host of an "http://" address, or nothing when the authority holds a user part.
std::optional<std::string> plainHTTPHost(std::string_view address) {
    constexpr std::string_view scheme = "http://";
    if (address.size() < scheme.size() || Text::lowercased(address.substr(0, scheme.size())) != scheme)
        return std::nullopt;
    std::string_view authority = address.substr(scheme.size());
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos) return std::nullopt;
    if (authority.starts_with("[")) return std::string(authority.substr(0, authority.find(']') + 1));
    return std::string(authority.substr(0, authority.find(':')));
}

std::string errorMessage(const std::string& body) {
    if (std::optional<json> parsed = Json::parse(body)) {
        if (parsed->is_object()) {
            auto error = parsed->find("error");
            if (error != parsed->end() && error->is_object()) {
                auto message = error->find("message");
                if (message != error->end() && message->is_string()) return message->get<std::string>();
            }
        }
    }
    return firstBytes(body, 300);
}

// The text of a success body: every text block joined; `nullopt` when the body is not a reply.
struct Success {
    std::string text;
    std::optional<std::string> stopReason;
};

std::optional<Success> readSuccess(const std::string& body) {
    std::optional<json> parsed = Json::parse(body);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    json reply = camelCaseKeys(*parsed);
    auto content = reply.find("content");
    if (content == reply.end() || !content->is_array()) return std::nullopt;
    Success success;
    if (auto stop = reply.find("stopReason"); stop != reply.end() && !stop->is_null()) {
        if (!stop->is_string()) return std::nullopt;
        success.stopReason = stop->get<std::string>();
    }
    for (const json& block : *content) {
        if (!block.is_object()) return std::nullopt;
        auto type = block.find("type");
        if (type == block.end() || !type->is_string()) return std::nullopt;
        auto text = block.find("text");
        if (text != block.end() && !text->is_null() && !text->is_string()) return std::nullopt;
        if (*type == "text" && text != block.end() && text->is_string()) success.text += text->get<std::string>();
    }
    return success;
}

}  // namespace

ClaudeClient::ClaudeClient(std::string apiKey, std::shared_ptr<HTTPSession> session, double backoff)
    : apiKey_(std::move(apiKey)), session_(std::move(session)), backoff_(backoff), sleep_(monotonicSleep) {}

ClaudeClient& ClaudeClient::base(std::string address, bool loopbackHTTP) {
    base_ = std::move(address);
    loopbackHTTP_ = loopbackHTTP;
    return *this;
}

ClaudeClient& ClaudeClient::sleeper(Sleeper sleep) {
    sleep_ = std::move(sleep);
    return *this;
}

std::string ClaudeClient::endpoint() const {
    std::string base = base_;
    while (base.ends_with("/")) base.pop_back();
    const bool secure = Text::lowercased(base).starts_with("https://");
    const std::optional<std::string> host = plainHTTPHost(base);
    const bool loopback = host && (*host == "127.0.0.1" || *host == "localhost" || *host == "[::1]");
    // The key goes with every request: never in clear over the network.
    if (!secure && !(loopbackHTTP_ && loopback))
        throw ConfigurationError("The Messages API address must begin with https://");
    return base + "/v1/messages";
}

std::optional<ModelAccount> ClaudeClient::account(std::stop_token) const {
    return ModelAccount{"API key", "API key", ModelTerms::commercial, std::nullopt};
}

void ClaudeClient::stream(const ModelRequest&, const ModelEventHandler&, std::stop_token) const {
    throw ModelError::cli("Writing a page needs a command line engine");
}

OutgoingHTTPRequest ClaudeClient::makeRequest(const ModelRequest& request) const {
    OutgoingHTTPRequest http;
    http.url = endpoint();
    http.method = "POST";
    http.timeout = request.timeout;
    http.deadline = request.timeout * ModelRequest::wholeDeadlineFactor;
    http.maxBody = ModelRequest::maxReplyBytes;
    http.headers = {{"content-type", "application/json"}, {"x-api-key", apiKey_}, {"anthropic-version", "2023-06-01"}};

    ordered_json body;
    body["model"] = request.model;
    body["max_tokens"] = request.maxTokens;
    body["system"] = request.system;
    ordered_json output = {{"effort", request.effort}};
    if (request.schema) output["format"] = {{"type", "json_schema"}, {"schema", *request.schema}};
    body["output_config"] = std::move(output);
    body["messages"] = ordered_json::array({{{"role", "user"}, {"content", request.prompt}}});
    if (!request.model.starts_with("claude-haiku")) {
        http.headers.emplace_back("anthropic-beta", "server-side-fallback-2026-07-01");
        body["fallbacks"] = "default";
    }
    // Text that is not UTF-8 cannot be sent; the writer's error is thrown as it is.
    http.body = body.dump();
    return http;
}

std::optional<double> ClaudeClient::retryAfterSeconds(const std::optional<std::string>& header) {
    if (!header) return std::nullopt;
    std::string_view text = *header;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.starts_with("+")) text.remove_prefix(1);
    double seconds = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // A negative, endless or undefined wait is no wait the server could mean.
    if (!std::isfinite(seconds) || seconds < 0) return std::nullopt;
    return seconds;
}

double ClaudeClient::retryDelay(int attempt, std::optional<double> retryAfter) const {
    double delay = 0;
    if (retryAfter) {
        delay = *retryAfter;
    } else {
        thread_local std::mt19937_64 random{std::random_device{}()};
        std::uniform_real_distribution<double> jitter(0, std::nextafter(0.25, 1.0));
        delay = backoff_ * (std::pow(2.0, attempt - 1) + jitter(random));
    }
    return std::min(delay, maxDelay);
}

ModelReply ClaudeClient::attempt(const ModelRequest& request, std::stop_token stop) const {
    const OutgoingHTTPRequest http = makeRequest(request);
    HTTPResponse response;
    try {
        response = session_->send(http, stop);
    } catch (const URLError& error) {
        if (error.code() == URLError::Code::dataLengthExceedsMaximum)
            throw ModelError::malformed("The reply passed " + std::to_string(ModelRequest::maxReplyBytes >> 20) +
                                        " MB, so it was not read");
        const bool retried = isTransientCode(error.code()) &&
                             (error.code() != URLError::Code::timedOut || request.retriesTimeouts);
        if (retried) throw Transient{std::current_exception(), std::nullopt};
        throw;
    }

    if (response.status != 200) {
        ModelError error = ModelError::http(response.status, errorMessage(response.body));
        if (isTransientStatus(response.status))
            throw Transient{std::make_exception_ptr(error), retryAfterSeconds(response.header("retry-after"))};
        throw error;
    }

    std::optional<Success> success = readSuccess(response.body);
    if (!success) throw ModelError::malformed(firstBytes(response.body, 200));
    if (success->stopReason == "refusal") throw ModelError::refused();
    if (success->stopReason == "max_tokens") throw ModelError::truncated();
    return replyFromText(std::move(success->text));
}

ModelReply ClaudeClient::complete(const ModelRequest& request, std::stop_token stop) const {
    if (apiKey_.empty()) throw ModelError::missingAPIKey();
    for (int n = 1;; ++n) {
        try {
            return attempt(request, stop);
        } catch (const Transient& transient) {
            if (n >= attempts) std::rethrow_exception(transient.error);
            sleep_(retryDelay(n, transient.retryAfter), stop);
        }
    }
}

}  // namespace nivlet
