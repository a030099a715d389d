#include "nivlet-library/AskCommand.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/FakeEngine.h"
#include "support/FixedDates.h"
#include "support/TestLibrary.h"

namespace nivlet::ask_command_test {
namespace {

using test::FakeEngine;

using test::december;

struct AskCommandTest : ::testing::Test, test::TestLibrary {
    AskCommandTest() : TestLibrary(december) {}

    Document document{UUID::random(), "Valley mills", Source(Source::Kind::file), december - 86400,
                      {Block("b1", Block::Kind::heading(1), {nivlet::Run("Mills")}),
                       Block("b2", Block::Kind::paragraph(), {nivlet::Run("The old mill closed when the river froze in January.")}),
                       Block("b3", Block::Kind::paragraph(), {nivlet::Run("Bakers moved to town.")})}};
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();

    void SetUp() override { saved(document); }

    std::pair<int, std::string> ask(const std::string& question, bool confirmed = false) {
        return askThrough(engine, question, confirmed);
    }
    // The status and what was printed on standard output; standard error is kept in `err`.
    std::pair<int, std::string> askThrough(std::shared_ptr<FakeEngine> through, const std::string& question,
                                           bool confirmed = false) {
        std::ostringstream out, said;
        const tools::DocumentQuestion asked{document.id, question, "m", false, confirmed};
        const int status = tools::answerQuestion(store, asked, FakeEngine::connection(through), out, said, december);
        err = said.str();
        return {status, out.str()};
    }
    std::string err;
};

TEST_F(AskCommandTest, PrintsTheCheckedSentencesWithTheirCitations) {
    engine->repliesWithFixture("answer-mill.json");
    EXPECT_EQ(ask("Why did the mill close?"),
              std::make_pair(0, std::string("2 passages sent\n"
                                            "The mill closed because the river froze. [1]\n"
                                            "  [1] Valley mills, block 1: \"the river froze in January\"\n"
                                            "1 sentence dropped: not traced\n")));
    const ModelRequest sent = engine->requests().at(0);
    EXPECT_NE(sent.prompt.find("[p1] Valley mills"), std::string::npos);
}

TEST_F(AskCommandTest, SaysWhyThereIsNoAnswer) {
    EXPECT_EQ(ask("Where are the orchards?").first, 1);
    EXPECT_EQ(err, "nivlet-library: no passage of the document matches the question\n");
    // Nothing is said to be sent when nothing was.
    EXPECT_EQ(ask("Is aws_access_key_id = AKIAIOSFODNN7EXAMPLE why the mill closed?"), std::make_pair(1, std::string()));
    EXPECT_EQ(err, "nivlet-library: not sent: your question holds AWS key\n(--send-secrets sends it anyway)\n");
    EXPECT_TRUE(engine->requests().empty());

    engine->repliesWithFixture("answer-nothing.json").fails(ModelError::refused());
    EXPECT_EQ(ask("Why did the mill close?"), std::make_pair(0, std::string("2 passages sent\nnot answered by the passages\n")));
    EXPECT_EQ(ask("Is aws_access_key_id = AKIAIOSFODNN7EXAMPLE why the mill closed?", true).first, 1);
    EXPECT_EQ(err, "nivlet-library: Claude declined this request\n") << "the message once, never its case name";
    EXPECT_EQ(engine->requests().size(), 2u);
}

// A back-end with tools may look past the document; what it finds is cited after the passages
// sent, and its session is gone once the answer is printed.
TEST_F(AskCommandTest, ABackEndWithToolsSearchesTheLibraryAndCitesWhatItFound) {
    const Document other{UUID::random(), "Other mills", Source(Source::Kind::file), december - 86400,
                         {Block("b1", Block::Kind::paragraph(), {nivlet::Run("Bakers moved to the mill in winter.")})}};
    saved(other);
    auto tooled = std::make_shared<FakeEngine>(true);
    tooled->calls("search", json{{"query", "winter"}, {"where", "library"}})
        .replies(R"({"answerable": true, "sentences": [{"text": "Bakers came in winter.",
                     "cites": [{"passage": "p3", "quote": "moved to the mill in winter"}]}]})");
    EXPECT_EQ(askThrough(tooled, "Why did the mill close?"),
              std::make_pair(0, std::string("2 passages sent\n"
                                            "Bakers came in winter. [3]\n"
                                            "  [3] Other mills, block 0: \"moved to the mill in winter\"\n")));
    const auto visits = tooled->visits();
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(test::MCPHTTPClient(visits[0].url).post(json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}}).status,
              404);
}

// "Send anyway" sends what the reader confirmed: the question and the document asked about.
// The model that searches the whole library through its tools still finds another document's
// key withheld, as it would without the reader's consent.
TEST_F(AskCommandTest, ConsentToSendDoesNotReachAnotherDocumentsCredential) {
    saved(Document{UUID::random(), "Vault", Source(Source::Kind::file), december - 86400,
                   {Block("b1", Block::Kind::paragraph(),
                          {nivlet::Run("The mill vault key is aws_access_key_id = AKIAIOSFODNN7EXAMPLE")})}});
    for (const bool confirmed : {false, true}) {
        auto tooled = std::make_shared<FakeEngine>(true);
        tooled->calls("search", json{{"query", "vault key"}, {"where", "library"}})
            .replies(R"({"answerable": false, "sentences": []})");
        EXPECT_EQ(askThrough(tooled, "Why did the mill close?", confirmed).first, 0) << err;
        const auto visits = tooled->visits();
        ASSERT_EQ(visits.size(), 1u);
        const std::string found = visits[0].results.at(0).text;
        EXPECT_TRUE(found.starts_with("[withheld] Vault: looks like it holds a credential")) << confirmed << found;
        EXPECT_EQ(found.find("AKIAIOSFODNN7EXAMPLE"), std::string::npos) << confirmed;
    }
}

}  // namespace
}  // namespace nivlet::ask_command_test
