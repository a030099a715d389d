#include "backends/ModelFailure.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backends/AnswerError.h"
#include "backends/ModelEngine.h"
#include "backends/ModelError.h"
#include "platform/HTTPSession.h"
#include "platform/SystemLog.h"

namespace nivlet::model_failure_test {
namespace {

// Takes the log's lines for the life of a test.
class CaughtLog {
public:
    CaughtLog() {
        SystemLog::setSink([this](const SystemLog::Entry& entry) { entries.push_back(entry); });
    }
    ~CaughtLog() { SystemLog::setSink({}); }
    std::vector<SystemLog::Entry> entries;
};

struct Row {
    std::shared_ptr<std::exception> error;
    std::string message;
    std::string detail;
    std::string kind;
    bool isFinal;
};

template <class E>
std::shared_ptr<std::exception> held(E error) {
    return std::make_shared<E>(std::move(error));
}

TEST(ModelFailureTest, MessageDetailKindAndFinalityOfEveryFailure) {
    const std::vector<Row> table = {
        {held(ModelError::http(404, "not found")), "The model call failed", "HTTP 404: not found", "http 404", true},
        {held(ModelError::http(401, "bad key")), "The connection was refused. Check it in Settings", "HTTP 401: bad key",
         "http 401", false},
        {held(ModelError::http(403, "")), "The connection was refused. Check it in Settings", "HTTP 403:", "http 403",
         false},
        {held(ModelError::http(429, "slow")), "Provider limit reached. Try again later", "HTTP 429: slow", "http 429",
         false},
        {held(ModelError::http(529, "overloaded")), "The model is having trouble", "HTTP 529: overloaded", "http 529",
         false},
        {held(ModelError::http(503, "x")), "The model is having trouble", "HTTP 503: x", "http 503", false},
        {held(ModelError::http(600, "x")), "The model is having trouble", "HTTP 600: x", "http 600", true},
        {held(ModelError::http(499, "x")), "The model call failed", "HTTP 499: x", "http 499", true},
        {held(ModelError::http(408, "x")), "The model call failed", "HTTP 408: x", "http 408", false},
        {held(ModelError::http(409, "x", "Codex")), "The model call failed", "HTTP 409: x", "http 409", false},
        {held(ModelError::malformed("<html>")), "The model call failed", "Unexpected reply: <html>", "malformed", true},
        {held(ModelError::cli("Claude Code: Usage LIMIT reached")), "Provider limit reached. Try again later",
         "Claude Code: Usage LIMIT reached", "cli", false},
        {held(ModelError::cli("Claude Code: error_max_turns")), "The model call failed", "Claude Code: error_max_turns",
         "cli error_max_turns", false},
        {held(ModelError::cli("Codex: failed error_2")), "The model call failed", "Codex: failed error_2", "cli", false},
        {held(ModelError::cli("Codex: turn_failed  ")), "The model call failed", "Codex: turn_failed", "cli", false},
        {held(ModelError::cli("")), "The model call failed", "", "cli", false},
        {held(ModelError::notSignedIn("Codex")), "Codex is not signed in. Run it once in a terminal",
         R"(notSignedIn(name: "Codex"))", "ModelError", false},
        {held(ModelError::notSignedIn("Claude Code")), "Claude Code is not signed in. Run it once in a terminal",
         R"(notSignedIn(name: "Claude Code"))", "ModelError", false},
        {held(ModelError::missingAPIKey()), "Connect a model in Settings", "missingAPIKey", "ModelError", false},
        {held(ModelError::refused()), "Claude declined this request", "refused", "ModelError", true},
        {held(ModelError::truncated()), "The response was cut off", "truncated", "ModelError", true},
        {held(URLError(URLError::Code::timedOut, "The request timed out.")), "The model took too long",
         "The request timed out.", "URLError", false},
        {held(URLError(URLError::Code::cannotFindHost, "Could not resolve host")),
         "Can't reach the model. Check your connection", "Could not resolve host", "URLError", false},
        {held(SecretHeld({"AWS key"})), "Not sent: AWS key in the text", R"(SecretHeld(kinds: ["AWS key"]))",
         "SecretHeld", true},
        {held(AnswerError::citedUnknownPassage("p7")), "Answer not shown: it cited a passage it was not given",
         "Cited p7, which it was not given", R"(answer citedUnknownPassage("p7"))", true},
        {held(AnswerError::nothingTraced()), "Answer not shown: none of it traced back to the passages",
         "No quote matched the passages", "answer nothingTraced", true},
        {held(Cancelled()), "The model call failed", "Cancelled", "Cancelled", false},
        {held(std::runtime_error("disk full")), "The model call failed", R"(runtime_error("disk full"))",
         "runtime_error", true},
    };
    for (const Row& row : table) {
        CaughtLog log;
        EXPECT_EQ(ModelFailure::message(*row.error), row.message) << row.kind;
        EXPECT_EQ(ModelFailure::detail(*row.error), row.detail) << row.kind;
        EXPECT_EQ(ModelFailure::kind(*row.error), row.kind);
        EXPECT_EQ(ModelFailure::isFinal(*row.error), row.isFinal) << row.kind;
        if (row.kind == "Cancelled") {
            EXPECT_TRUE(log.entries.empty());
        } else {
            ASSERT_EQ(log.entries.size(), 1u) << row.kind;
            EXPECT_EQ(log.entries[0].category, "model");
            EXPECT_EQ(log.entries[0].subsystem, NIVLET_RELEASE_BUNDLE_ID);
            // The error itself may quote the reader's text or a tool's output: only its kind is written.
            EXPECT_EQ(log.entries[0].message, "model call failed: " + row.kind + " <private>");
        }
    }
}

TEST(ModelFailureTest, DetailIsTrimmedThenCutToThreeHundredCharacters) {
    const std::string body = "\n\n  " + std::string(290, 'a') + "é" + std::string(40, 'b') + "  \n";
    const std::string detail = ModelFailure::detail(ModelError::cli(body));
    EXPECT_EQ(detail, std::string(290, 'a') + "é" + std::string(9, 'b'));
    // Characters, not bytes: a flag of two scalars stays whole.
    const std::string flags = ModelFailure::detail(ModelError::cli(std::string(299, 'x') + "🇫🇷🇫🇷"));
    EXPECT_EQ(flags, std::string(299, 'x') + "🇫🇷");
}

// Where there is no details view, the detail is shown only when it says more than the message,
// and never as an error's case name.
TEST(ModelFailureTest, ThePlainDetailSaysMoreOrIsNothing) {
    const std::vector<std::pair<std::shared_ptr<std::exception>, std::optional<std::string>>> table = {
        {held(ModelError::http(401, "bad key")), "HTTP 401: bad key"},
        {held(ModelError::malformed("<html>")), "Unexpected reply: <html>"},
        {held(ModelError::cli("Claude Code: unexpected crash\n")), "Claude Code: unexpected crash"},
        {held(ModelError::cli("  ")), std::nullopt},
        {held(ModelError::notSignedIn("Claude Code")), std::nullopt},
        {held(ModelError::missingAPIKey()), std::nullopt},
        {held(ModelError::refused()), std::nullopt},
        {held(ModelError::truncated()), std::nullopt},
        {held(URLError(URLError::Code::cannotFindHost, "Could not resolve host")), "Could not resolve host"},
        {held(SecretHeld({"AWS key"})), std::nullopt},
        {held(AnswerError::nothingTraced()), "No quote matched the passages"},
        {held(Cancelled()), std::nullopt},
        {held(ConfigurationError("No claude tool found; give its path with --cli")),
         "No claude tool found; give its path with --cli"},
        {held(std::runtime_error("The model call failed")), std::nullopt},
    };
    for (const auto& [error, plain] : table) EXPECT_EQ(ModelFailure::plainDetail(*error), plain) << error->what();
}

TEST(ModelFailureTest, EachBackEndNamesItselfInItsAPIErrors) {
    EXPECT_STREQ(ModelError::http(500, "boom").what(), "Claude API error 500: boom");
    EXPECT_STREQ(ModelError::http(500, "boom", "Codex").what(), "Codex error 500: boom");
}

}  // namespace
}  // namespace nivlet::model_failure_test
