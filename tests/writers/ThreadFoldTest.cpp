#include "writers/ThreadFold.h"

#include <gtest/gtest.h>

namespace nivlet::thread_fold_test {
namespace {

using Message = MarginThread::Message;

Message you(std::string text) { return Message::you(std::move(text)); }

Message claude(std::vector<std::string> sentences, bool notFound = false, bool edit = false) {
    std::vector<MarginThread::Sentence> said;
    for (std::string& text : sentences) said.emplace_back(std::move(text), std::vector<MarginThread::Citation>{});
    Message message(UUID::random(), Message::Who::claude, "", std::move(said), std::nullopt, {}, notFound, 0,
                    std::nullopt, std::nullopt);
    if (edit) message.edit = BlockProposal();
    return message;
}

MarginThread thread(std::vector<Message> messages, std::optional<WordRange> range) {
    return MarginThread(UUID::random(), UUID::random(), MarginThread::Kind::ask, std::move(range), std::move(messages),
                        0, std::nullopt, std::nullopt, std::nullopt);
}

TEST(ThreadFoldTest, AnswersOfAThread) {
    const WordRange range(3, 5, "the mill closed", std::nullopt, std::nullopt);
    const MarginThread asked = thread(
        {you(" Why did it close? "), claude({" The river froze. ", "", "Ice stopped the wheel."}),
         you("first"), you("When?"), claude({"A draft."}, false, true), claude({" ", "\n"}),
         claude({"Not here."}, true), claude({"In 1901."}), claude({"Unasked."})},
        range);
    EXPECT_EQ(ThreadFold::answers(asked),
              (std::vector<ThreadFold::Answer>{
                  {"Why did it close?", "the mill closed", "The river froze. Ice stopped the wheel."},
                  {"When?", "the mill closed", "In 1901."},
                  {std::nullopt, "the mill closed", "Unasked."}}));

    const MarginThread loose = thread({you("Why?"), claude({"Because."})}, std::nullopt);
    EXPECT_EQ(ThreadFold::answers(loose), (std::vector<ThreadFold::Answer>{{"Why?", std::nullopt, "Because."}}));

    PageSession::Turn turn;
    turn.question = "What is it?";
    turn.answer = "A mill.";
    EXPECT_EQ(ThreadFold::Answer(turn), (ThreadFold::Answer{"What is it?", std::nullopt, "A mill."}));
    EXPECT_EQ(std::hash<ThreadFold::Answer>{}(ThreadFold::Answer(turn)),
              std::hash<ThreadFold::Answer>{}(ThreadFold::Answer{"What is it?", std::nullopt, "A mill."}));
}

TEST(ThreadFoldTest, Request) {
    const std::vector<ThreadFold::Answer> answers = {
        {"Why did it close?", "the mill closed", "The river froze."}, {std::nullopt, "", "Unasked."}};
    EXPECT_EQ(ThreadFold::request(answers, std::string("  keep it short \n")),
              "Add what these margin answers say to the text itself, each where it belongs, in as few words as the "
              "text's own. Keep every other word.\n"
              "The reader said: keep it short\n"
              "- Asked: Why did it close?\n  Beside: the mill closed\n  Answer: The river froze.\n"
              "- Asked: Explain\n  Answer: Unasked.");
    EXPECT_EQ(ThreadFold::request({}, std::string(" \n ")),
              "Add what these margin answers say to the text itself, each where it belongs, in as few words as the "
              "text's own. Keep every other word.");
    EXPECT_EQ(ThreadFold::line, "Update document");
}

TEST(ThreadFoldTest, RecognisesAFoldRequest) {
    const std::vector<std::pair<const char*, bool>> lines = {
        {"Please add this to the document.", true},
        {"please add this to the document?", false},
        {"add it to my doc", true},
        {"put the answer in the notes", false},
        {"add the document", true},
        {"  Update THE page  ", true},
        {"add", false},
        {"add this to the page and keep every other word as it is", false},  // 13 words
        {"please add this to the page and keep every other word as it", true},  // 12 after "please"
        {"could you update the document", false},
        {"fold what's said into our text", true},  // "what's" is one word
        {"add it to the doc's end", false},        // "doc's" is not a page word
        {"summarise the article", false},
        {"merge\u00A0into this article", true},
    };
    for (const auto& [line, asked] : lines) EXPECT_EQ(ThreadFold::isAsked(line), asked) << line;
}

}  // namespace
}  // namespace nivlet::thread_fold_test
