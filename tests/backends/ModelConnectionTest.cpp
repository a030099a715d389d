#include "backends/ModelConnection.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include "backends/ClaudeClient.h"
#include "backends/FakeTool.h"
#include "support/Caught.h"

namespace nivlet::model_connection_test {
namespace {

using test::FakeTool;

const std::string awsKey = "AKIAIOSFODNN7EXAMPLE";

ModelRequest request(std::string system, std::string prompt) {
    ModelRequest made;
    made.model = "claude-sonnet-5-5";
    made.system = std::move(system);
    made.prompt = std::move(prompt);
    made.effort = "low";
    made.timeout = 30;
    return made;
}

TEST(ModelConnectionTest, EnginesOfEachConnection) {
    const auto session = std::make_shared<HTTPSession>();
    const ModelConnection api = ModelConnection::apiKey("sk-ant-key");
    const ModelConnection confirmedTwice = api.confirmingSecrets().confirmingSecrets();
    EXPECT_EQ(confirmedTwice, api.confirmingSecrets());
    EXPECT_EQ(*std::get<ModelConnection::SecretsConfirmed>(confirmedTwice.value()).inner, api);

    const auto raw = std::dynamic_pointer_cast<const ClaudeClient>(confirmedTwice.engine(session, 2.5));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->apiKey(), "sk-ant-key");
    EXPECT_EQ(raw->session(), session);
    EXPECT_EQ(raw->backoff(), 2.5);
    EXPECT_TRUE(std::dynamic_pointer_cast<const ClaudeClient>(confirmedTwice.screenedEngine(session, 1)));

    const auto screened = std::dynamic_pointer_cast<const ScanningEngine>(api.screenedEngine(session, 1));
    ASSERT_TRUE(screened);
    EXPECT_TRUE(std::dynamic_pointer_cast<const ClaudeClient>(screened->base()));

    const ModelConnection claude = ModelConnection::claudeCode(ClaudeCodeTool{"/usr/local/bin/claude"});
    const ModelConnection codex = ModelConnection::codex(Codex{"/usr/local/bin/codex"});
    EXPECT_EQ(std::dynamic_pointer_cast<const ClaudeCodeClient>(claude.engine(session, 1))->cli().executable,
              "/usr/local/bin/claude");
    EXPECT_EQ(std::dynamic_pointer_cast<const CodexClient>(codex.engine(session, 1))->cli().executable,
              "/usr/local/bin/codex");

    EXPECT_FALSE(api.usesTools());
    EXPECT_FALSE(api.confirmingSecrets().usesTools());
    EXPECT_TRUE(claude.usesTools());
    EXPECT_TRUE(codex.confirmingSecrets().usesTools());
    EXPECT_NE(claude, codex);
    EXPECT_NE(api, ModelConnection::apiKey("other"));
}

TEST(ModelConnectionTest, ScreensEveryBackEndUnlessTheReaderConfirmed) {
    // The tools would leave a mark if they were started.
    FakeTool claudeTool(test::printing({R"({"is_error":false,"result":"{}"})"}));
    FakeTool codexTool(test::printing(
        {R"({"type":"item.completed","item":{"type":"agent_message","text":"{}"}})", R"({"type":"turn.completed"})"}));
    const std::vector<ModelConnection> connections = {
        ModelConnection::apiKey("sk-ant-key"), ModelConnection::claudeCode(ClaudeCodeTool{claudeTool.executable}),
        ModelConnection::codex(Codex{codexTool.executable})};
    for (const ModelConnection& connection : connections) {
        const auto engine = connection.screenedEngine(HTTPSession::shared(), 1);
        for (const ModelRequest& held : {request("system", "see " + awsKey), request("key: " + awsKey, "prompt")}) {
            const auto error = test::caught<SecretHeld>([&] { engine->complete(held); });
            EXPECT_EQ(error.kinds(), std::vector<std::string>{"AWS key"});
            EXPECT_STREQ(error.what(), "Not sent: AWS key in the text");
            std::size_t events = 0;
            EXPECT_THROW(engine->stream(held, [&](const ModelEvent&) { ++events; }), SecretHeld);
            EXPECT_EQ(events, 0u);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(claudeTool.recordFolder / "args"));
    EXPECT_FALSE(std::filesystem::exists(codexTool.recordFolder / "args"));

    // The system prompt and the prompt are judged as one text with a line feed between them.
    EXPECT_THROW(ScanningEngine::screen(request("password =", "\"correcthorsebattery\"")), SecretHeld);
    EXPECT_NO_THROW(ScanningEngine::screen(request("AKIAIOSFODNN7EX", "AMPLE")));

    // Confirmed, the same request reaches the tool.
    for (const ModelConnection& connection : {connections[1], connections[2]}) {
        connection.confirmingSecrets().screenedEngine(HTTPSession::shared(), 1)->complete(request("s", awsKey));
    }
    EXPECT_EQ(claudeTool.recorded("stdin"), awsKey);
    EXPECT_EQ(codexTool.recorded("stdin"), awsKey);
}

TEST(ModelConnectionTest, HeldKindsAreNamedAsAList) {
    const icu::Locale saved = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    EXPECT_EQ(SecretHeld::named({"AWS key"}), "AWS key");
    EXPECT_EQ(SecretHeld::named({"AWS key", "JSON web token"}), "AWS key and JSON web token");
    EXPECT_EQ(SecretHeld::named({"AWS key", "GitHub token", "Private key"}), "AWS key, GitHub token, and Private key");
    EXPECT_STREQ(SecretHeld({"AWS key", "Private key"}).what(), "Not sent: AWS key and Private key in the text");
    icu::Locale::setDefault(saved, status);
}

TEST(ModelConnectionTest, LinkedFolderSentenceAndReplyKeys) {
    const ToolEndpoint none{"u", {}}, one{"u", {"/a"}}, three{"u", {"/a", "/b", "/c"}};
    EXPECT_EQ(none.systemPrompt("S"), "S");
    EXPECT_EQ(one.systemPrompt("S"),
              "S\n\nThe project's linked folders on this computer: /a. Their files are read through the library's tools.");
    EXPECT_EQ(three.systemPrompt("S"),
              "S\n\nThe project's linked folders on this computer: /a, /b and /c. Their files are read through the "
              "library's tools.");

    const std::vector<std::pair<std::string, std::string>> keys = {
        {"stop_reason", "stopReason"}, {"api_error_status", "apiErrorStatus"}, {"URL_value", "urlValue"},
        {"page_URL", "pageUrl"},       {"_private_key_", "_privateKey_"},      {"plain", "plain"},
        {"camelCase", "camelCase"},    {"a__b", "aB"},                          {"__", "__"},
    };
    for (const auto& [key, converted] : keys) EXPECT_EQ(camelCase(key), converted) << key;
    EXPECT_EQ(camelCaseKeys(json::parse(R"({"outer_key": [{"inner_key": 1}], "x": {"deep_one": true}})")),
              json::parse(R"({"outerKey": [{"innerKey": 1}], "x": {"deepOne": true}})"));
    EXPECT_EQ(replyFromText(R"({"page_count": 3})").value, json::parse(R"({"pageCount": 3})"));
    EXPECT_STREQ(test::caught<ModelError>([] { replyFromText(std::string(300, 'y')); }).what(),
                 ("Unexpected response: " + std::string(200, 'y')).c_str());
}

TEST(ModelConnectionTest, AccountsOfTheConnections) {
    EXPECT_EQ(ModelAccount::of(ModelConnection::apiKey("k").confirmingSecrets()),
              (ModelAccount{"API key", "API key", ModelTerms::commercial, std::nullopt}));
    FakeTool codex(test::printing({"Logged in using ChatGPT"}));
    EXPECT_EQ(ModelAccount::of(ModelConnection::codex(Codex{codex.executable})),
              (ModelAccount{"Codex", "ChatGPT plan", ModelTerms::consumer, std::nullopt}));
    EXPECT_EQ(ModelAccount::of(ModelConnection::claudeCode(ClaudeCodeTool{"/nonexistent/claude"})), std::nullopt);
    EXPECT_EQ(modelTermsFromRaw("consumer"), ModelTerms::consumer);
    EXPECT_EQ(modelTermsFromRaw("Consumer"), std::nullopt);
    EXPECT_EQ(rawValue(ModelTerms::commercial), "commercial");
}

}  // namespace
}  // namespace nivlet::model_connection_test
