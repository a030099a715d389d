#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "margin/ReaderNotes.h"
#include "support/RepeatedText.h"

namespace nivlet::reader_notes_test {
namespace {

using test::repeated;

const UUID documentID = *UUID::parse("0E984725-C51C-4BF4-9960-E1C80E27ABA0");
const std::string head = "Reader's notes on Tides. The reader's own words, not the text: never cite them.";
const std::string withheld = "- [withheld] looks like it holds a credential, so it was not shown.";
const std::string awsKey = "AKIAIOSFODNN7EXAMPLE";

MarginThread noteOn(const std::string& quote, const std::string& text) {
    return MarginThread::readerNote(documentID, WordRange(0, 2, quote, std::nullopt, std::nullopt), text, 1);
}

TEST(ReaderNotesTest, LinesOfTheBlock) {
    MarginThread loose = noteOn("", "A loose thought");
    loose.range.reset();
    struct Case {
        std::string name;
        MarginThread note;
        bool confirmed;
        std::string line;
    };
    const std::vector<Case> cases{
        {"anchored", noteOn("the tide turns", "Check the date"), false, "- On \"the tide turns\": Check the date"},
        {"without a range", loose, false, "- A loose thought"},
        {"an empty quote", noteOn("", "Bare"), false, "- Bare"},
        {"a key in the quote only", noteOn("key " + awsKey, "clean"), false, withheld},
        {"confirmed", noteOn("key " + awsKey, "clean"), true, "- On \"key " + awsKey + "\": clean"},
        {"a key in the text", noteOn("words", "mine is " + awsKey), false, withheld},
        // The key starts inside the first 600 characters and ends after them.
        {"a key across the cut", noteOn("words", std::string(590, 'x') + " " + awsKey), false, withheld},
        {"a long note and quote", noteOn(repeated("é", 700), repeated("ü", 601)), false,
         "- On \"" + repeated("é", 600) + "\": " + repeated("ü", 600)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReaderNotes::block({c.note}, "Tides", c.confirmed), head + "\n" + c.line) << c.name;
}

TEST(ReaderNotesTest, OnlyNotesWithTextAndAtMostTwelve) {
    MarginThread question = noteOn("words", "Why?");
    question.kind = MarginThread::Kind::ask;
    const MarginThread empty = noteOn("words", "");
    EXPECT_FALSE(ReaderNotes::block({}, "Tides", false));
    EXPECT_FALSE(ReaderNotes::block({question, empty}, "Tides", false));

    std::vector<MarginThread> notes{question, empty};
    for (int i = 1; i <= 13; ++i) notes.push_back(noteOn("", "note " + std::to_string(i)));
    const std::string block = *ReaderNotes::block(notes, "Tides", false);
    std::string expected = head;
    for (int i = 1; i <= 12; ++i) expected += "\n- note " + std::to_string(i);
    EXPECT_EQ(block, expected);
}

}  // namespace
}  // namespace nivlet::reader_notes_test
