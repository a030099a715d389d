#include "backends/ClaudeClient.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backends/ModelFailure.h"
#include "support/Caught.h"
#include "support/LoopbackHTTPServer.h"

namespace nivlet::claude_client_test {
namespace {

using test::LoopbackHTTPServer;
using Reply = LoopbackHTTPServer::Reply;

struct Answer {
    std::string answer;
    std::int64_t pageCount = 0;
    static Answer fromJson(const json& value) { return {value.at("answer"), value.at("pageCount")}; }
};

const std::string key = "sk-ant-test-only-key";

ModelRequest request(std::string model = "claude-sonnet-5-5") {
    ModelRequest made;
    made.model = std::move(model);
    made.system = "You answer.";
    made.prompt = "How many pages?";
    made.schema = json{{"type", "object"}, {"properties", {{"answer", {{"type", "string"}}}}}};
    made.effort = "high";
    made.maxTokens = 1024;
    made.timeout = 30;
    made.retriesTimeouts = true;
    return made;
}

std::string success(const std::string& text, const std::string& stopReason = "end_turn") {
    return LoopbackHTTPServer::response(
        200, json{{"content", {{{"type", "text"}, {"text", text}}}}, {"stop_reason", stopReason}}.dump());
}

// A client of `server` whose waits are only written down.
struct Client {
    std::vector<double> waits;
    ClaudeClient client;

    Client(const LoopbackHTTPServer& server, std::string apiKey = key)
        : client(std::move(apiKey), std::make_shared<HTTPSession>(), 1.0) {
        client.base(server.base(), true).sleeper([this](double seconds, std::stop_token) { waits.push_back(seconds); });
    }
};

TEST(ClaudeClientTest, SendsTheRequestBodyAndHeaders) {
    LoopbackHTTPServer server([](auto&, std::size_t) { return Reply{success(R"({"answer": "12", "page_count": 12})")}; });
    Client client(server);
    const Answer answer = client.client.complete<Answer>(request());
    EXPECT_EQ(answer.answer, "12");
    EXPECT_EQ(answer.pageCount, 12);

    ModelRequest haiku = request("claude-haiku-5");
    haiku.schema.reset();
    client.client.complete(haiku);
    client.client.complete(request("Claude-haiku-5"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/v1/messages");
    EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
    EXPECT_EQ(requests[0].headers.at("x-api-key"), key);
    EXPECT_EQ(requests[0].headers.at("anthropic-version"), "2023-06-01");
    EXPECT_EQ(requests[0].headers.at("anthropic-beta"), "server-side-fallback-2026-07-01");
    EXPECT_EQ(json::parse(requests[0].body), json::parse(R"({
        "model": "claude-sonnet-5-5", "max_tokens": 1024, "system": "You answer.",
        "output_config": {"effort": "high", "format": {"type": "json_schema", "schema":
            {"type": "object", "properties": {"answer": {"type": "string"}}}}},
        "messages": [{"role": "user", "content": "How many pages?"}], "fallbacks": "default"})"));

    EXPECT_EQ(requests[1].headers.count("anthropic-beta"), 0u);
    EXPECT_EQ(json::parse(requests[1].body), json::parse(R"({
        "model": "claude-haiku-5", "max_tokens": 1024, "system": "You answer.", "output_config": {"effort": "high"},
        "messages": [{"role": "user", "content": "How many pages?"}]})"));
    // The prefix is compared exactly.
    EXPECT_EQ(requests[2].headers.at("anthropic-beta"), "server-side-fallback-2026-07-01");
    EXPECT_EQ(json::parse(requests[2].body).at("fallbacks"), "default");
}

TEST(ClaudeClientTest, RetriesPassingFailuresWithTheServersWaitOrTheBackoff) {
    struct Case {
        std::vector<std::string> answers;
        std::size_t requests;
        std::optional<std::int64_t> failedStatus;
        std::vector<double> waits;  // a negative wait stands for the backoff's range after that attempt
    };
    const std::string busy503 = LoopbackHTTPServer::response(503, R"({"error": {"message": "overloaded"}})");
    const auto limited = [](const std::string& after) {
        return LoopbackHTTPServer::response(429, R"({"error": {"message": "slow down"}})", {"Retry-After: " + after});
    };
    const std::vector<Case> cases = {
        {{limited(" 7 "), success("{}")}, 2, std::nullopt, {7}},
        {{limited("120"), success("{}")}, 2, std::nullopt, {20}},
        {{limited("0.5"), success("{}")}, 2, std::nullopt, {0.5}},
        // Not numbers of seconds the server could mean: the backoff is used instead.
        {{limited("Wed, 21 Oct 2026 07:28:00 GMT"), success("{}")}, 2, std::nullopt, {-1}},
        {{limited("-5"), success("{}")}, 2, std::nullopt, {-1}},
        {{limited("inf"), success("{}")}, 2, std::nullopt, {-1}},
        {{limited("nan"), success("{}")}, 2, std::nullopt, {-1}},
        {{busy503, success("{}")}, 2, std::nullopt, {-1}},
        {{busy503, busy503, busy503}, 3, 503, {-1, -2}},
        {{LoopbackHTTPServer::response(408, ""), LoopbackHTTPServer::response(409, ""), success("{}")}, 3,
         std::nullopt, {-1, -2}},
    };
    for (const Case& c : cases) {
        LoopbackHTTPServer server([&](auto&, std::size_t index) { return Reply{c.answers.at(index)}; });
        Client client(server);
        try {
            client.client.complete(request());
            EXPECT_FALSE(c.failedStatus) << c.answers.front();
        } catch (const ModelError& error) {
            ASSERT_TRUE(c.failedStatus) << error.what();
            EXPECT_EQ(error.as<ModelError::HTTP>()->status, *c.failedStatus);
            EXPECT_EQ(error.as<ModelError::HTTP>()->body, "overloaded");
        }
        EXPECT_EQ(server.requests().size(), c.requests) << c.answers.front();
        ASSERT_EQ(client.waits.size(), c.waits.size()) << c.answers.front();
        for (std::size_t i = 0; i < c.waits.size(); ++i) {
            if (c.waits[i] >= 0) {
                EXPECT_DOUBLE_EQ(client.waits[i], c.waits[i]);
            } else {
                const double base = -c.waits[i];
                EXPECT_GE(client.waits[i], base);
                EXPECT_LE(client.waits[i], base + 0.25);
            }
        }
    }
}

TEST(ClaudeClientTest, ReadsErrorsAndRepliesAsThePartsOfTheAnswerSay) {
    const std::string longBody(1000, 'x');
    const std::string created = R"({"content": [{"type": "text", "text": "{}"}]})";
    struct Case {
        std::string answer;
        std::string expected;  // the failure's description, or the reply's text
    };
    const std::vector<Case> cases = {
        {LoopbackHTTPServer::response(400, R"({"error": {"type": "invalid", "message": "max_tokens too big"}})"),
         "Claude API error 400: max_tokens too big"},
        {LoopbackHTTPServer::response(400, longBody), "Claude API error 400: " + longBody.substr(0, 300)},
        {LoopbackHTTPServer::response(201, created), "Claude API error 201: " + created},
        {LoopbackHTTPServer::response(200, "<html>not json</html>"), "Unexpected response: <html>not json</html>"},
        {success(R"({"a": 1})", "refusal"), "Claude declined this request"},
        {success(R"({"a": 1})", "max_tokens"), "The response was cut off"},
        {success("Sure! Here it is."), "Unexpected response: Sure! Here it is."},
        {LoopbackHTTPServer::response(
             200, R"({"content": [{"type": "tool_use", "id": "t"}, {"type": "text", "text": "{\"a\":"},
                     {"type": "text", "text": " 1}"}], "stop_reason": "end_turn"})"),
         R"({"a": 1})"},
    };
    for (const Case& c : cases) {
        LoopbackHTTPServer server([&](auto&, std::size_t) { return Reply{c.answer}; });
        Client client(server);
        try {
            const ModelReply reply = client.client.complete(request());
            EXPECT_EQ(reply.text, c.expected);
        } catch (const ModelError& error) {
            EXPECT_EQ(error.what(), c.expected);
        }
        EXPECT_EQ(server.requests().size(), 1u) << c.answer;
        EXPECT_TRUE(client.waits.empty());
    }
}

TEST(ClaudeClientTest, TransportFailures) {
    // A server that accepts and then says nothing: the idle time-out ends each attempt.
    LoopbackHTTPServer silent([](auto&, std::size_t) { return Reply{"", true}; });
    {
        Client client(silent);
        ModelRequest once = request();
        once.timeout = 1;
        once.retriesTimeouts = false;
        const auto error = test::caught<URLError>([&] { client.client.complete(once); });
        EXPECT_EQ(error.code(), URLError::Code::timedOut);
        EXPECT_EQ(ModelFailure::message(error), "The model took too long");
        EXPECT_EQ(silent.requests().size(), 1u);
        once.retriesTimeouts = true;
        EXPECT_EQ(test::caught<URLError>([&] { client.client.complete(once); }).code(), URLError::Code::timedOut);
        EXPECT_EQ(silent.requests().size(), 4u);
    }

    // A body cut in the middle is a lost connection, retried.
    LoopbackHTTPServer cut([](auto&, std::size_t index) {
        const std::string whole = success(R"({"a": 1})");
        return Reply{index == 0 ? whole.substr(0, whole.size() - 10) : whole};
    });
    Client cutClient(cut);
    EXPECT_EQ(cutClient.client.complete(request()).text, R"({"a": 1})");
    EXPECT_EQ(cut.requests().size(), 2u);

    // Nobody listening: three attempts, then the transport's error.
    int closedPort = 0;
    {
        LoopbackHTTPServer gone([](auto&, std::size_t) { return Reply{}; });
        closedPort = gone.port();
    }
    ClaudeClient refused(key, std::make_shared<HTTPSession>(), 1.0);
    int sleeps = 0;
    refused.base("http://127.0.0.1:" + std::to_string(closedPort), true).sleeper([&](double, std::stop_token) { ++sleeps; });
    const auto error = test::caught<URLError>([&] { refused.complete(request()); });
    EXPECT_EQ(error.code(), URLError::Code::cannotConnectToHost);
    EXPECT_EQ(sleeps, 2);
    EXPECT_EQ(ModelFailure::message(error), "Can't reach the model. Check your connection");
}

// A reply that keeps trickling in never trips the idle time-out; the whole exchange still ends
// at its deadline (twice the request's time-out).
TEST(ClaudeClientTest, AReplyDribbledOutEndsAtTheWholeDeadline) {
    LoopbackHTTPServer dribbling([](auto&, std::size_t) {
        return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\n{", false, 0.2};
    });
    Client client(dribbling);
    ModelRequest once = request();
    once.timeout = 1;
    once.retriesTimeouts = false;
    const auto error = test::caught<URLError>([&] { client.client.complete(once); });
    EXPECT_EQ(error.code(), URLError::Code::timedOut);
    EXPECT_STREQ(error.what(), "The request ran past its deadline.");
    EXPECT_EQ(ModelFailure::message(error), "The model took too long");
}

// A body past the reply cap is refused whether its length was declared or not, and nothing of
// it is decoded.
TEST(ClaudeClientTest, ABodyPastTheCapIsRefused) {
    const std::string huge(ModelRequest::maxReplyBytes + 1, ' ');
    for (const bool declared : {true, false}) {
        LoopbackHTTPServer server([&](auto&, std::size_t) {
            return Reply{declared ? LoopbackHTTPServer::response(200, huge)
                                  : "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + huge};
        });
        Client client(server);
        const auto error = test::caught<ModelError>([&] { client.client.complete(request()); });
        EXPECT_EQ(error.printed(), R"(malformed("The reply passed 64 MB, so it was not read"))") << declared;
        EXPECT_EQ(ModelFailure::message(error), "The model call failed") << declared;
        EXPECT_EQ(server.requests().size(), 1u) << declared;
    }
}

TEST(ClaudeClientTest, KeepsTheKeyToHttpsAndToTheAddressItWasGiven) {
    LoopbackHTTPServer elsewhere([](auto&, std::size_t) { return Reply{success("{}")}; });
    LoopbackHTTPServer redirecting([&](auto&, std::size_t) {
        return Reply{LoopbackHTTPServer::response(307, "", {"Location: " + elsewhere.base() + "/v1/messages"})};
    });
    Client client(redirecting);
    const auto moved = test::caught<ModelError>([&] { client.client.complete(request()); });
    EXPECT_EQ(moved.as<ModelError::HTTP>()->status, 307);
    EXPECT_TRUE(elsewhere.requests().empty());

    const auto refusedBase = [](const std::string& base, bool loopback) {
        ClaudeClient made(key, std::make_shared<HTTPSession>(), 1.0);
        made.base(base, loopback);
        return test::caught<ConfigurationError>([&] { made.complete(request()); });
    };
    EXPECT_STREQ(refusedBase("http://api.example.org", true).what(), "The Messages API address must begin with https://");
    refusedBase(redirecting.base(), false);
    refusedBase("http://127.0.0.1@example.org", true);
    EXPECT_EQ(redirecting.requests().size(), 1u);

    ClaudeClient publicAPI(key, HTTPSession::shared(), 1.0);
    EXPECT_EQ(publicAPI.endpoint(), "https://api.anthropic.com/v1/messages");
}

TEST(ClaudeClientTest, EmptyKeyCancellationAndWhatItOffers) {
    LoopbackHTTPServer server([](auto&, std::size_t) { return Reply{LoopbackHTTPServer::response(529, "")}; });
    Client empty(server, "");
    EXPECT_EQ(test::caught<ModelError>([&] { empty.client.complete(request()); }).what(),
              std::string("Connect a model in Settings"));
    EXPECT_TRUE(server.requests().empty());

    // A cancellation while waiting to try again ends the call at once.
    std::stop_source stop;
    ClaudeClient cancelled(key, std::make_shared<HTTPSession>(), 1.0);
    cancelled.base(server.base(), true).sleeper([&](double, std::stop_token token) {
        stop.request_stop();
        if (token.stop_requested()) throw Cancelled();
    });
    EXPECT_THROW(cancelled.complete(request(), stop.get_token()), Cancelled);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_THROW(cancelled.complete(request(), stop.get_token()), Cancelled);
    EXPECT_EQ(server.requests().size(), 1u);

    EXPECT_FALSE(cancelled.usesTools());
    EXPECT_EQ(cancelled.account(), (ModelAccount{"API key", "API key", ModelTerms::commercial, std::nullopt}));
    std::vector<ModelEvent> events;
    EXPECT_EQ(test::caught<ModelError>([&] {
                  cancelled.stream(request(), [&](const ModelEvent& e) { events.push_back(e); });
              }).what(),
              std::string("Writing a page needs a command line engine"));
    EXPECT_TRUE(events.empty());
}

TEST(ClaudeClientTest, RetryDelayIsCappedAndJittered) {
    ClaudeClient client(key, HTTPSession::shared(), 1.0);
    for (int i = 0; i < 50; ++i) {
        const double first = client.retryDelay(1, std::nullopt), second = client.retryDelay(2, std::nullopt);
        EXPECT_TRUE(first >= 1.0 && first <= 1.25) << first;
        EXPECT_TRUE(second >= 2.0 && second <= 2.25) << second;
    }
    EXPECT_EQ(ClaudeClient(key, HTTPSession::shared(), 30).retryDelay(1, std::nullopt), 20);
    EXPECT_EQ(client.retryDelay(1, 0.0), 0);
    EXPECT_EQ(ClaudeClient::retryAfterSeconds(" 7\t"), 7);
    EXPECT_EQ(ClaudeClient::retryAfterSeconds("7\n"), std::nullopt);
    EXPECT_EQ(ClaudeClient::retryAfterSeconds(""), std::nullopt);
    EXPECT_EQ(ClaudeClient::retryAfterSeconds(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace nivlet::claude_client_test
