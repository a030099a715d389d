#include <gtest/gtest.h>

#include "writers/MarginAnswer.h"
#include "reading/PlanDocuments.h"
#include "reading/ReadingPlanQuotes.h"

namespace nivlet::margin_answer_test {
namespace {

using test::documentOf;
using test::heading;
using test::para;

Document mill() {
    Document document = documentOf({heading("b1", 1, "The mill"),
                                    para("b2", "The mill closed in winter. Workers left the valley soon after."),
                                    para("b3", "\u2014 She said it was fine."),
                                    test::block("b4", Block::Kind::code(std::nullopt), {Run("make all")})});
    document.title = "Mill";
    return document;
}

PassageHit hitOf(const Document& document, std::int64_t block, std::int64_t id) {
    PassageHit hit;
    hit.id = id;
    hit.documentID = document.id;
    hit.title = document.title;
    hit.block = block;
    hit.text = document.blocks[block].text();
    return hit;
}

TEST(MarginAnswerTest, SentenceHoldingAQuote) {
    const ReadingPlan plan(mill());
    struct Row {
        const char* quote;
        std::int64_t block;
        const char* sentence;  // nullptr: none
    };
    const Row rows[] = {
        {"Workers left the valley", 1, "s3"},
        {"Workers\n left  the\tvalley", 1, "s3"},      // copied with other white space
        {"closed in winter. Workers left", 1, "s2"},   // across two sentences: its first three words
        {"in winter. Workers left", 1, "s2"},          // no sentence holds "in", "winter." and "Workers"
        {"", 1, "s2"},                                  // no words: the first sentence
        {"nothing like it", 1, "s2"},
        {"said it", 2, "s4"},
        {"make all", 3, nullptr},  // a code block has no sentences
        {"The mill", 9, nullptr},
    };
    for (const Row& row : rows) {
        const ReadingPlan::Sentence* found = sentenceHolding(plan, row.quote, row.block);
        if (!row.sentence) {
            EXPECT_EQ(found, nullptr) << row.quote;
            continue;
        }
        ASSERT_NE(found, nullptr) << row.quote;
        EXPECT_EQ(found->id, row.sentence) << row.quote;
    }
}

TEST(MarginAnswerTest, MessageTiesCitationsOfTheTextToItsSentences) {
    const Document document = mill();
    const ReadingPlan plan(document);

    PassageHit other = hitOf(document, 1, 7);
    other.documentID = UUID::random();
    other.title = "Elsewhere";
    PassageHit claim = hitOf(document, 1, 8);
    claim.claim = "c2";
    PassageHit file = hitOf(document, 1, -1);
    file.file = FolderLines("/src", "notes.md", 3, 5);

    const PassageAnswer answer{
        {{"It closed in winter.", {{1, 5, "mill closed in\nwinter"}, {9, 5, "past the passages"}}},
         {"Elsewhere too.", {{2, 7, "Workers left the valley"}, {3, 8, "Workers left"}, {4, -1, "left the"}}},
         {"She was fine.", {{5, 6, "said it"}}}},
        2,
        {hitOf(document, 1, 5), other, claim, file, hitOf(document, 2, 6)},
        "It does not say why."};

    const MarginThread::Message message =
        MarginAnswer::message(answer, document.id, &plan, std::string("Read: 2 passages"));
    EXPECT_EQ(message.who, MarginThread::Message::Who::claude);
    EXPECT_EQ(message.text, "");
    EXPECT_EQ(message.unsaid, "It does not say why.");
    EXPECT_EQ(message.dropped, 2);
    EXPECT_EQ(message.read, "Read: 2 passages");
    EXPECT_FALSE(message.notFound);
    EXPECT_FALSE(message.edit);
    ASSERT_EQ(message.sentences.size(), 3u);

    // A citation past the passages is left out; the sentence stays.
    ASSERT_EQ(message.sentences[0].citations.size(), 1u);
    EXPECT_EQ(message.sentences[0].citations[0],
              MarginThread::Citation(document.id, "Mill", 1, "mill closed in\nwinter", "s2", std::nullopt, std::nullopt));

    const auto& elsewhere = message.sentences[1].citations;
    ASSERT_EQ(elsewhere.size(), 3u);
    EXPECT_EQ(elsewhere[0], MarginThread::Citation(other.documentID, "Elsewhere", 1, "Workers left the valley",
                                                   std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(elsewhere[1].claim, "c2");
    EXPECT_FALSE(elsewhere[1].sentence);
    EXPECT_EQ(elsewhere[2].file, FolderLines("/src", "notes.md", 3, 5));
    EXPECT_FALSE(elsewhere[2].sentence);
    EXPECT_EQ(message.sentences[2].citations.at(0).sentence, "s4");

    // Without a plan no citation names a sentence.
    const MarginThread::Message unplanned = MarginAnswer::message(answer, document.id, nullptr, std::nullopt);
    EXPECT_FALSE(unplanned.sentences[0].citations[0].sentence);

    // An answer of only an unsaid line.
    const MarginThread::Message unsaid =
        MarginAnswer::message(PassageAnswer{{}, 0, {}, "It does not say."}, document.id, &plan, std::nullopt);
    EXPECT_TRUE(unsaid.sentences.empty());
    EXPECT_EQ(unsaid.unsaid, "It does not say.");
}

TEST(MarginAnswerTest, WordRangeOfAQuoteInItsSentence) {
    const ReadingPlan plan(documentOf({para("b1", "\u2014 She said it was fine."),
                                       para("b2", "The watershed matters. Rivers  left the valley.")}));
    struct Row {
        const char* quote;
        std::int64_t sentence;
        const char* covered;  // nullptr: nothing
    };
    const Row rows[] = {
        {"said it", 0, "said it"},          // a sentence opening with a dash
        {"She", 0, "She"},
        {"aters", 1, "watershed"},          // inside one word: the whole word
        {"shed mat", 1, "watershed matters."},  // the plan's own text of the words
        {"left the", 2, "left the"},        // the block's second sentence
        {"Said it", 0, nullptr},            // literal, case-sensitive
        {" ", 0, nullptr},                  // covers no word
    };
    for (const Row& row : rows) {
        const auto range = wordRangeOfQuote(plan, row.quote, plan.sentences.at(row.sentence));
        if (!row.covered) {
            EXPECT_FALSE(range) << row.quote;
            continue;
        }
        ASSERT_TRUE(range) << row.quote;
        EXPECT_EQ(range->quote, row.covered) << row.quote;
        EXPECT_EQ(range->place, plan.place(range->first, range->last)) << row.quote;
    }
}

}  // namespace
}  // namespace nivlet::margin_answer_test
