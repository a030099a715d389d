#include "writers/AnswerWriter.h"

#include <gtest/gtest.h>

#include <thread>

#include "backends/AnswerError.h"
#include "writers/AnswerRequest.h"
#include "backends/ModelFailure.h"
#include "platform/Text.h"
#include "support/FakeEngine.h"
#include "support/FakeWriterTools.h"

namespace nivlet::answer_writer_test {
namespace {

using test::FakeEngine;
using test::FakeWriterTools;

PassageHit passage(std::int64_t n, std::optional<std::string> heading = std::nullopt) {
    PassageHit hit;
    hit.id = 100 + n;
    hit.documentID = UUID::random();
    hit.title = "Doc " + std::to_string(n);
    hit.heading = std::move(heading);
    hit.text = "Passage " + std::to_string(n) + " says the river floods every spring after the snow melts.";
    if (n == 3) hit.text = "Passage 3 says the river floods\nevery spring after  the snow melts.";
    return hit;
}

std::vector<PassageHit> passages(std::int64_t count) {
    std::vector<PassageHit> list;
    for (std::int64_t n = 1; n <= count; ++n) list.push_back(passage(n));
    return list;
}

// The ninth passage, shown by a tool during the call on the tool road.
PassageHit ninth() {
    PassageHit hit = passage(9);
    hit.text = "Records show the mill closed in winter of that year.";
    return hit;
}

TEST(AnswerWriterTest, PromptsAndSchemasAreTheWrittenOnes) {
    EXPECT_EQ(Text::graphemeCount(AnswerWriter::plainPrompt()), 588u);
    EXPECT_EQ(Text::graphemeCount(AnswerWriter::marginPrompt()), 2338u);
    EXPECT_EQ(Text::graphemeCount(AnswerWriter::toolParagraph()), 517u);
    EXPECT_EQ(Text::graphemeCount(AnswerWriter::foldersParagraph()), 297u);
    EXPECT_TRUE(AnswerWriter::marginPrompt().find(R"(for example "It does not say why." It has no citation)") !=
                std::string::npos);
    EXPECT_TRUE(AnswerWriter::toolParagraph().starts_with(" Tools reach"));

    const json plain = json::parse(R"({
      "type": "object", "additionalProperties": false, "required": ["answerable", "sentences"],
      "properties": {
        "answerable": {"type": "boolean"},
        "sentences": {"type": "array", "items": {
          "type": "object", "additionalProperties": false, "required": ["text", "cites"],
          "properties": {
            "text": {"type": "string"},
            "cites": {"type": "array", "items": {
              "type": "object", "additionalProperties": false, "required": ["passage", "quote"],
              "properties": {"passage": {"type": "string"}, "quote": {"type": "string"}}}}}}}}})");
    EXPECT_EQ(AnswerWriter::plainSchema(), plain);
    json margin = plain;
    margin["properties"]["unsaid"] = {{"type", "string"}};
    margin["required"] = {"answerable", "sentences", "unsaid"};
    EXPECT_EQ(AnswerWriter::marginSchema(), margin);
}

TEST(AnswerWriterTest, SchemasAreBuiltOnceUnderConcurrentFirstUse) {
    std::vector<const json*> seen(8);
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&seen, i] { seen[i] = &AnswerWriter::marginSchema(); });
    }
    for (const json* schema : seen) EXPECT_EQ(schema, &AnswerWriter::marginSchema());
}

TEST(AnswerWriterTest, PromptNumbersTheFirstPassagesAndScreensTheSame) {
    std::vector<PassageHit> twenty = passages(20);
    twenty[1].heading = "Spring";
    twenty[2].text += " aws_access_key_id = AKIAIOSFODNN7EXAMPLE";
    twenty[8].text += " aws_access_key_id = AKIAIOSFODNN7EXAMPLE";  // the ninth is never sent

    auto engine = std::make_shared<FakeEngine>();
    engine->repliesWithFixture("answer-nothing.json");
    AnswerWriter writer(FakeEngine::connection(engine).confirmingSecrets(), "m", HTTPSession::shared());
    writer.context = "The reader is in section 2.";
    EXPECT_EQ(writer.answer("When does it flood?", twenty).index(), 1u);  // not found

    const ModelRequest sent = engine->requests().at(0);
    EXPECT_EQ(sent.system, AnswerWriter::plainPrompt());
    EXPECT_EQ(sent.schema, AnswerWriter::plainSchema());
    EXPECT_EQ(test::settings(sent), "low 1500 90s retried");
    EXPECT_TRUE(sent.prompt.starts_with("Question: When does it flood?\n\nContext, not evidence:\n"
                                        "The reader is in section 2.\n\nPassages:\n[p1] Doc 1\nPassage 1 says"));
    EXPECT_NE(sent.prompt.find("\n\n[p2] Doc 2 \u00B7 Spring\nPassage 2 says"), std::string::npos);
    EXPECT_NE(sent.prompt.find("[p8] Doc 8\n"), std::string::npos);
    EXPECT_EQ(sent.prompt.find("[p9]"), std::string::npos);
    EXPECT_TRUE(sent.prompt.ends_with("snow melts.\n"));

    const auto hits = AnswerWriter::secretHits("Is AKIAIOSFODNN7EXAMPLE mine? aws_access_key_id = AKIAIOSFODNN7EXAMPLE",
                                               std::string("clean"), twenty, 8);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].place, "your question");
    EXPECT_EQ(hits[1], (AnswerWriter::SecretHit{"Doc 3", {"AWS key"}}));
}

TEST(AnswerWriterTest, PassageTextIsCutToTwoThousandCharacters) {
    PassageHit hit = passage(1);
    hit.text = std::string(1999, 'a') + "\u00E9\u0301" + "tail";  // one character of two scalars at 2,000
    EXPECT_EQ(AnswerWriter::promptText(hit), "Doc 1\n" + std::string(1999, 'a') + "\u00E9\u0301");
}

// One reply checked against eight passages: what is kept, dropped and said, or why nothing is shown.
std::string outcome(const std::string& reply, bool inMargin, std::int64_t given = 8) {
    try {
        const auto answer =
            AnswerWriter::checked(AnswerWriter::Reply::fromJson(json::parse(reply)), passages(given), inMargin);
        if (!answer) return "not found";
        std::string text;
        for (const auto& sentence : answer->sentences) {
            text += "[" + sentence.text;
            for (const auto& citation : sentence.citations)
                text += " | " + std::to_string(citation.number) + "=" + std::to_string(citation.passage) + " " +
                        citation.quote;
            text += "] ";
        }
        text += "dropped " + std::to_string(answer->dropped);
        if (answer->unsaid) text += " unsaid " + *answer->unsaid;
        return text;
    } catch (const AnswerError& error) {
        return error.printed();
    }
}

std::string sentence(const std::string& text, const std::string& cites) {
    return R"({"text": ")" + text + R"(", "cites": [)" + cites + "]}";
}
std::string cite(const std::string& id, const std::string& quote) {
    return R"({"passage": ")" + id + R"(", "quote": ")" + quote + R"("})";
}
std::string reply(bool answerable, const std::vector<std::string>& sentences, const std::string& unsaid = "") {
    std::string list;
    for (const auto& s : sentences) list += (list.empty() ? "" : ",") + s;
    return std::string(R"({"answerable": )") + (answerable ? "true" : "false") + R"(, "sentences": [)" + list + "]" +
           (unsaid.empty() ? "" : R"(, "unsaid": ")" + unsaid + "\"") + "}";
}

TEST(AnswerWriterTest, ReplyCheckTable) {
    const std::string good = sentence("Good.", cite("p1", "floods every spring"));
    struct Row {
        const char* name;
        std::string reply;
        bool inMargin;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"upper-case P withholds all", reply(true, {good, sentence("Two.", cite("P2", "floods every spring"))}),
         false, R"(citedUnknownPassage("P2"))"},
        {"bare number withholds all", reply(true, {good, sentence("Two.", cite("2", "floods every spring"))}), false,
         R"(citedUnknownPassage("2"))"},
        {"p9 of eight on the plain road", reply(true, {good, sentence("Nine.", cite("p9", "floods every spring"))}),
         false, R"(citedUnknownPassage("p9"))"},
        {"p0", reply(true, {sentence("Zero.", cite("p0", "floods every spring"))}), false,
         R"(citedUnknownPassage("p0"))"},
        {"unknown id after a failed cite", reply(true, {sentence("X.", cite("p1", "not there at all") + "," +
                                                                          cite("p12", "floods every spring"))}),
         false, R"(citedUnknownPassage("p12"))"},
        {"quote across a line break of the passage", reply(true, {sentence("Spring.", cite("p3", "floods every spring"))}),
         false, "[Spring. | 3=103 floods every spring] dropped 0"},
        {"doubled spaces on both sides", reply(true, {sentence("Snow.", cite("p3", "after the  snow"))}), false,
         "[Snow. | 3=103 after the  snow] dropped 0"},
        {"quote in other capitals", reply(true, {good, sentence("Caps.", cite("p1", "Floods Every Spring"))}), false,
         "[Good. | 1=101 floods every spring] dropped 1"},
        {"three-character quote", reply(true, {good, sentence("Short.", cite("p1", "the"))}), false,
         "[Good. | 1=101 floods every spring] dropped 1"},
        {"two cites of one passage", reply(true, {sentence("Twice.", cite("p4", "river floods") + "," +
                                                                        cite("p4", "the snow melts"))}),
         false, "[Twice. | 4=104 river floods] dropped 0"},
        {"uncited sentence, plain voice", reply(true, {good, sentence("Uncited.", "")}), false,
         "[Good. | 1=101 floods every spring] dropped 1"},
        {"uncited sentence, margin voice", reply(true, {good, sentence("Uncited.", "")}, "x"), true,
         "[Good. | 1=101 floods every spring] [Uncited.] dropped 0 unsaid x"},
        {"blank sentence", reply(true, {good, sentence(" \\n ", cite("p1", "floods every spring"))}), false,
         "[Good. | 1=101 floods every spring] dropped 1"},
        {"not answerable, two-sentence unsaid", reply(false, {good}, "  It does not say why. Nor when.  "), true,
         "[Good. | 1=101 floods every spring] dropped 0 unsaid It does not say why."},
        {"not answerable, no unsaid", reply(false, {good}), true, "not found"},
        {"no sentences, plain", reply(true, {}), false, "not found"},
        {"the plain voice ignores unsaid", reply(false, {}, "It does not say."), false, "not found"},
        {"no sentences, unsaid", reply(true, {}, "It does not say."), true, "dropped 0 unsaid It does not say."},
        {"blank unsaid is none", reply(true, {sentence("Bad.", cite("p1", "nowhere near it"))}, " \\n "), true,
         "nothingTraced"},
        {"all dropped", reply(true, {sentence("Bad.", cite("p1", "nowhere near it"))}), false, "nothingTraced"},
        {"all dropped, with unsaid", reply(true, {sentence("Bad.", cite("p1", "nowhere near it"))}, "None."), true,
         "dropped 1 unsaid None."},
    };
    for (const Row& row : rows) EXPECT_EQ(outcome(row.reply, row.inMargin), row.expected) << row.name;
}

TEST(AnswerWriterTest, CitationLinksResolveToTheirPassages) {
    PassageAnswer answer{{}, 0, passages(3), std::nullopt};
    EXPECT_EQ(answer.passage("cite:3", "cite")->id, 103);
    for (const char* link : {"cite:0", "cite:4", "cite:x", "cite:", "other:3", "cites:3", "cite:+3", "cite:3a"})
        EXPECT_FALSE(answer.passage(link, "cite")) << link;
}

TEST(AnswerWriterTest, RunShowsEachPhase) {
    const auto run = [](AnswerRequest request, std::shared_ptr<FakeEngine> engine) {
        return request.run(FakeEngine::connection(std::move(engine)));
    };
    AnswerRequest request;
    request.question = "When does it flood?";
    request.passages = passages(8);
    request.inMargin = true;

    auto engine = std::make_shared<FakeEngine>();
    engine->repliesWithFixture("answer-margin.json")
        .repliesWithFixture("answer-nothing.json")
        .replies(reply(true, {sentence("Nine.", cite("p9", "floods every spring"))}))
        .fails(ModelError::truncated())
        .replies("I cannot answer in JSON.");
    const auto answered = run(request, engine);
    ASSERT_TRUE(answered);
    const auto& answer = std::get<AnswerPhase::Answered>(answered->value).answer;
    EXPECT_EQ(answer.sentences.size(), 2u);
    EXPECT_TRUE(answer.sentences[1].citations.empty());
    EXPECT_EQ(answer.unsaid, "It does not say why.");
    EXPECT_EQ(answer.passages.size(), 8u);
    EXPECT_EQ(engine->requests()[0].system, AnswerWriter::marginPrompt());
    EXPECT_EQ(engine->requests()[0].schema, AnswerWriter::marginSchema());

    EXPECT_EQ(run(request, engine), AnswerPhase{AnswerPhase::NotFound{}});
    EXPECT_EQ(run(request, engine), (AnswerPhase{AnswerPhase::Failed{
                                        "Answer not shown: it cited a passage it was not given",
                                        "Cited p9, which it was not given", "Cited p9, which it was not given"}}));
    const auto truncated = run(request, engine);
    EXPECT_EQ(std::get<AnswerPhase::Failed>(truncated->value).message,
              ModelFailure::message(ModelError::truncated()));
    const auto malformed = run(request, engine);
    EXPECT_EQ(std::get<AnswerPhase::Failed>(malformed->value).message,
              ModelFailure::message(ModelError::malformed("I cannot answer in JSON.")));
}

TEST(AnswerWriterTest, CredentialsBlockUnlessTheReaderConfirmed) {
    AnswerRequest request;
    request.question = "Is aws_access_key_id = AKIAIOSFODNN7EXAMPLE still valid?";
    request.passages = passages(2);

    auto engine = std::make_shared<FakeEngine>();
    const auto blocked = request.run(FakeEngine::connection(engine));
    EXPECT_EQ(blocked, (AnswerPhase{AnswerPhase::Blocked{{{"your question", {"AWS key"}}}}}));
    EXPECT_TRUE(engine->requests().empty());

    // Confirmed: sent as it is, and no screening engine stands in the way.
    engine->repliesWithFixture("answer-nothing.json");
    request.confirmed = true;
    EXPECT_EQ(request.run(FakeEngine::connection(engine)), AnswerPhase{AnswerPhase::NotFound{}});
    EXPECT_EQ(engine->requests().at(0).prompt.find("Question: Is aws_access_key_id"), 0u);

    request.confirmed = false;
    request.question = "Clean?";
    request.context = "token AKIAIOSFODNN7EXAMPLE";
    EXPECT_EQ(std::get<AnswerPhase::Blocked>(request.run(FakeEngine::connection(engine))->value).hits.at(0).place,
              "what goes with it");
}

TEST(AnswerWriterTest, CancellationShowsNothing) {
    AnswerRequest request;
    request.question = "When?";
    request.passages = passages(2);

    std::stop_source before;
    before.request_stop();
    auto engine = std::make_shared<FakeEngine>();
    EXPECT_FALSE(request.run(FakeEngine::connection(engine), before.get_token()));
    request.confirmed = true;
    EXPECT_FALSE(request.run(FakeEngine::connection(engine), before.get_token()));
    EXPECT_TRUE(engine->requests().empty());

    // Cancelled while the model answers: the reply that comes is not shown either.
    std::stop_source during;
    engine->repliesWithFixture("answer-margin.json").during([&](const ModelRequest&, std::stop_token) {
        during.request_stop();
    });
    EXPECT_FALSE(request.run(FakeEngine::connection(engine), during.get_token()));
}

// The tool road with a session held in memory: the back-end's tools are stood in for by the
// test adding to the session's ledger during the call.
TEST(AnswerWriterTest, ToolRoadSeedsRegistersChecksAgainstTheLedgerAndAlwaysUnregisters) {
    const std::vector<PassageHit> twenty = passages(20);
    auto tools = std::make_shared<FakeWriterTools>(true);
    auto engine = std::make_shared<FakeEngine>(true);
    engine->repliesWithFixture("answer-cites-p9.json").during([&](const ModelRequest& request, std::stop_token) {
        EXPECT_EQ(request.tools, tools->endpoint);
        tools->shows(ninth());
    });
    AnswerWriter writer(FakeEngine::connection(engine), "m", HTTPSession::shared());
    writer.tools = tools;
    const auto outcome = writer.answer("What happened to the mill?", twenty);
    const auto& answer = std::get<PassageAnswer>(outcome);
    ASSERT_EQ(answer.sentences.size(), 2u);
    EXPECT_EQ(answer.sentences[0].citations.at(0).passage, 109);
    EXPECT_EQ(answer.passages.size(), 9u);
    EXPECT_EQ(tools->log(), (std::vector<std::string>{"seed 8", "register", "unregister"}));

    const ModelRequest sent = engine->requests().at(0);
    EXPECT_EQ(sent.system,
              AnswerWriter::plainPrompt() + AnswerWriter::toolParagraph() + AnswerWriter::foldersParagraph());
    EXPECT_EQ(test::settings(sent), "low 1500 240s retried tools");

    // Every way out after registration unregisters: a failed call, a failed check, a cancellation.
    const auto unregisters = [&](std::shared_ptr<FakeEngine> failing, std::stop_token stop = {}) {
        auto session = std::make_shared<FakeWriterTools>();
        AnswerWriter road(FakeEngine::connection(failing), "m", HTTPSession::shared());
        road.tools = session;
        road.inMargin = true;
        EXPECT_ANY_THROW(road.answer("Q?", twenty, stop));
        EXPECT_EQ(session->log(), (std::vector<std::string>{"seed 8", "register", "unregister"}));
        EXPECT_EQ(failing->requests().at(0).system, AnswerWriter::marginPrompt() + AnswerWriter::toolParagraph());
    };
    auto failedCall = std::make_shared<FakeEngine>(true);
    failedCall->fails(ModelError::cli("gone"));
    unregisters(failedCall);
    auto failedCheck = std::make_shared<FakeEngine>(true);
    failedCheck->replies(reply(true, {sentence("Nine.", cite("p9", "floods every spring"))}));  // nothing shown p9
    unregisters(failedCheck);
    std::stop_source stopping;
    auto cancelled = std::make_shared<FakeEngine>(true);
    cancelled->repliesWithFixture("answer-margin.json").during([&](const ModelRequest&, std::stop_token) {
        stopping.request_stop();
    });
    unregisters(cancelled, stopping.get_token());
}

TEST(AnswerWriterTest, BackEndsWithoutToolsTakeThePlainRoad) {
    auto tools = std::make_shared<FakeWriterTools>(true);
    auto engine = std::make_shared<FakeEngine>(false);
    engine->replies(reply(true, {sentence("Nine.", cite("p9", "floods every spring"))}));
    AnswerWriter writer(FakeEngine::connection(engine), "m", HTTPSession::shared());
    writer.tools = tools;
    EXPECT_THROW(writer.answer("Q?", passages(20)), AnswerError);
    EXPECT_TRUE(tools->log().empty());
    EXPECT_EQ(test::settings(engine->requests().at(0)), "low 1500 90s retried");
    EXPECT_EQ(engine->requests().at(0).system, AnswerWriter::plainPrompt());
}

}  // namespace
}  // namespace nivlet::answer_writer_test
