#include "writers/NoteRefiner.h"

#include <gtest/gtest.h>

#include "platform/Text.h"
#include "support/FakeEngine.h"

namespace nivlet::note_refiner_test {
namespace {

using test::FakeEngine;

TEST(NoteRefinerTest, PromptAndSchemaAreTheWrittenOnes) {
    EXPECT_EQ(Text::graphemeCount(NoteRefiner::systemPrompt()), 494u);
    EXPECT_EQ(NoteRefiner::schema(), json::parse(R"({"type": "object", "additionalProperties": false,
      "required": ["note"], "properties": {"note": {"type": "string"}}})"));
}

TEST(NoteRefinerTest, PolishesTheTrimmedNote) {
    auto engine = std::make_shared<FakeEngine>();
    engine->repliesWithFixture("refined-note.json").replies(R"({"note": " \n "})");
    const NoteRefiner refiner(FakeEngine::connection(engine), "m", HTTPSession::shared());

    EXPECT_EQ(refiner.refine(" \n\n ", "Any."), "");
    EXPECT_TRUE(engine->requests().empty());

    EXPECT_EQ(refiner.refine("\n\nmill closd bc river froze\n\n", "  The mill closed.\n"),
              "The mill closed because the river froze.");
    const ModelRequest sent = engine->requests().at(0);
    EXPECT_EQ(sent.prompt,
              "The sentence the note is on:\nThe mill closed.\n\nThe reader's note:\nmill closd bc river froze");
    EXPECT_EQ(sent.system, NoteRefiner::systemPrompt());
    EXPECT_EQ(test::settings(sent), "low 2000 120s retried");

    // A blank reply keeps the reader's note, trimmed; a long note sends its first 4,000 characters.
    const std::string note = std::string(3999, 'x') + "\u00E9\u0301" + std::string(1000, 'y');
    EXPECT_EQ(refiner.refine(note, "S."), note);
    EXPECT_TRUE(engine->requests().at(1).prompt.ends_with("\n" + std::string(3999, 'x') + "\u00E9\u0301"));
}

TEST(NoteRefinerTest, CredentialsAreNotSentUnlessConfirmed) {
    auto engine = std::make_shared<FakeEngine>();
    const NoteRefiner refiner(FakeEngine::connection(engine), "m", HTTPSession::shared());
    EXPECT_THROW(refiner.refine("my key aws_access_key_id = AKIAIOSFODNN7EXAMPLE", "S."), SecretHeld);
    EXPECT_TRUE(engine->requests().empty());

    engine->fails(ModelError::refused());
    const NoteRefiner confirmed(FakeEngine::connection(engine).confirmingSecrets(), "m", HTTPSession::shared());
    EXPECT_THROW(confirmed.refine("my key aws_access_key_id = AKIAIOSFODNN7EXAMPLE", "S."), ModelError);
    EXPECT_EQ(engine->requests().size(), 1u);
}

}  // namespace
}  // namespace nivlet::note_refiner_test
