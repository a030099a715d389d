#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/MarginThread.h"
#include "platform/Json.h"

namespace nivlet::margin_thread_test {
namespace {

using Kind = MarginThread::Kind;
using Who = MarginThread::Message::Who;
using Message = MarginThread::Message;
using Sentence = MarginThread::Sentence;
using Citation = MarginThread::Citation;
using Figure = MarginThread::Figure;

const UUID threadID = *UUID::parse("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
const UUID documentID = *UUID::parse("0E984725-C51C-4BF4-9960-E1C80E27ABA0");
const UUID otherID = *UUID::parse("5F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");

// Every key written, the optional ones included.
const char* const fullBody = R"({
  "id": "6BA7B810-9DAD-11D1-80B4-00C04FD430C8",
  "documentID": "0E984725-C51C-4BF4-9960-E1C80E27ABA0",
  "kind": "ask",
  "range": {"first": 4, "last": 6, "quote": "the tide turns", "row": 1,
            "place": {"block": "b2", "word": 0, "endBlock": "b2", "endWord": 2}},
  "messages": [
    {"id": "11111111-2222-4333-8444-555555555555", "who": "you", "text": "Why here?",
     "sentences": [], "figures": [], "notFound": false, "dropped": 0},
    {"id": "21111111-2222-4333-8444-555555555555", "who": "claude", "text": "",
     "sentences": [{"text": "Because the moon pulls.", "citations": [
        {"document": "0E984725-C51C-4BF4-9960-E1C80E27ABA0", "title": "Tides", "block": 3, "quote": "the moon",
         "sentence": "s4", "claim": "c1",
         "file": {"folder": "/home/r/notes", "path": "sea/tides.md", "from": 2, "to": 5}}]}],
     "unsaid": "Not the hour.",
     "figures": [{"title": "Orbit", "note": "Follow the arrow", "caption": "The moon circles the earth",
                  "source": "<svg></svg>", "sentences": ["s4"]}],
     "notFound": true, "dropped": 2, "read": "Read: the section",
     "edit": {"id": "31111111-2222-4333-8444-555555555555", "documentID": "0E984725-C51C-4BF4-9960-E1C80E27ABA0",
              "edit": {"action": "replace", "block": "b3", "blocks": [{"id": "b1", "kind": {"paragraph": {}},
                        "runs": [{"text": "New words.", "marks": 0}]}]},
              "before": {"id": "b3", "kind": {"paragraph": {}}, "runs": [{"text": "Old words.", "marks": 2}]},
              "asked": "shorter", "why": "too long", "state": "accepted", "createdAt": 100.5,
              "decidedAt": 200}}
  ],
  "createdAt": 789012345.25,
  "folds": "5F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9",
  "shape": "steps",
  "guide": "why"
})";

// No optional key at all.
const char* const leanBody = R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8",
  "documentID":"0E984725-C51C-4BF4-9960-E1C80E27ABA0","kind":"note","messages":[
  {"id":"11111111-2222-4333-8444-555555555555","who":"you","text":"Check the date","sentences":[],"figures":[],
   "notFound":false,"dropped":0}],"createdAt":10})";

MarginThread fullThread() {
    const UUID edit = *UUID::parse("31111111-2222-4333-8444-555555555555");
    Block before("b3", Block::Kind(Block::Kind::Paragraph{}), {Run("Old words.", Marks(2), std::nullopt)});
    Block after("b1", Block::Kind(Block::Kind::Paragraph{}), {Run("New words.", Marks(0), std::nullopt)});
    BlockProposal proposal(edit, documentID, BlockEdit::replace("b3", {after}), before, "shorter", "too long",
                           BlockProposal::State::accepted, std::nullopt, 100.5, 200);
    Citation citation(documentID, "Tides", 3, "the moon", "s4", "c1", FolderLines("/home/r/notes", "sea/tides.md", 2, 5));
    Figure figure{"Orbit", "Follow the arrow", "The moon circles the earth", "<svg></svg>", {"s4"}};
    return MarginThread(
        threadID, documentID, Kind::ask, WordRange(4, 6, "the tide turns", 1, WordRange::Place{"b2", 0, "b2", 2}),
        {Message(*UUID::parse("11111111-2222-4333-8444-555555555555"), Who::you, "Why here?", {}, std::nullopt, {},
                 false, 0, std::nullopt, std::nullopt),
         Message(*UUID::parse("21111111-2222-4333-8444-555555555555"), Who::claude, "",
                 {Sentence("Because the moon pulls.", {citation})}, "Not the hour.", {figure}, true, 2,
                 "Read: the section", proposal)},
        789012345.25, otherID, SectionPlan::Shape::Kind::steps, MarginThread::Guide::why);
}

json unordered(const std::string& text) { return json::parse(text); }

TEST(MarginThreadTest, GoldenBodiesDecodeAndEncodeBackEqual) {
    const MarginThread full = MarginThread::decoded(fullBody);
    EXPECT_EQ(full, fullThread());
    EXPECT_EQ(unordered(full.encoded()), unordered(fullBody));

    const MarginThread lean = MarginThread::decoded(leanBody);
    EXPECT_FALSE(lean.range);
    EXPECT_FALSE(lean.folds);
    EXPECT_FALSE(lean.shape);
    EXPECT_FALSE(lean.guide);
    EXPECT_EQ(unordered(lean.encoded()), unordered(leanBody));
    EXPECT_EQ(MarginThread::decoded(lean.encoded()), lean);
}

TEST(MarginThreadTest, AbsentOptionalsLeaveTheirKeysOut) {
    MarginThread thread = fullThread();
    thread.range.reset();
    thread.folds.reset();
    thread.shape.reset();
    thread.guide.reset();
    Message& answer = thread.messages[1];
    answer.unsaid.reset();
    answer.read.reset();
    answer.edit.reset();
    Citation& citation = answer.sentences[0].citations[0];
    citation.sentence.reset();
    citation.claim.reset();
    citation.file.reset();

    const json body = unordered(thread.encoded());
    for (const char* key : {"range", "folds", "shape", "guide"}) EXPECT_FALSE(body.contains(key)) << key;
    for (const char* key : {"unsaid", "read", "edit"}) EXPECT_FALSE(body["messages"][1].contains(key)) << key;
    for (const char* key : {"sentence", "claim", "file"})
        EXPECT_FALSE(body["messages"][1]["sentences"][0]["citations"][0].contains(key)) << key;
    // Lists are written even when empty; ids in upper case.
    EXPECT_EQ(body["messages"][0]["sentences"], json::array());
    EXPECT_EQ(body["id"], "6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    EXPECT_EQ(MarginThread::decoded(thread.encoded()), thread);
}

TEST(MarginThreadTest, NullOptionalsReadAsAbsentAndUnknownKeysAreIgnored) {
    json body = unordered(fullBody);
    for (const char* key : {"range", "folds", "shape", "guide"}) body[key] = nullptr;
    body["messages"][1]["unsaid"] = nullptr;
    body["messages"][1]["edit"] = nullptr;
    body["messages"][1]["sentences"][0]["citations"][0]["file"] = nullptr;
    body["later"] = {{"anything", 1}};
    const MarginThread thread = MarginThread::decoded(body.dump());
    EXPECT_FALSE(thread.range);
    EXPECT_FALSE(thread.guide);
    EXPECT_FALSE(thread.messages[1].unsaid);
    EXPECT_FALSE(thread.messages[1].edit);
    EXPECT_FALSE(thread.messages[1].sentences[0].citations[0].file);
    EXPECT_TRUE(thread.messages[1].read);
}

TEST(MarginThreadTest, StrictDecodingRefusesBadBodies) {
    struct Case {
        std::string name;
        void (*change)(json&);
    };
    const std::vector<Case> cases{
        {"kind with a capital", [](json& b) { b["kind"] = "Note"; }},
        {"unknown kind", [](json& b) { b["kind"] = "summary"; }},
        {"who is model", [](json& b) { b["messages"][0]["who"] = "model"; }},
        {"missing dropped", [](json& b) { b["messages"][0].erase("dropped"); }},
        {"missing notFound", [](json& b) { b["messages"][1].erase("notFound"); }},
        {"null required text", [](json& b) { b["messages"][0]["text"] = nullptr; }},
        {"missing messages", [](json& b) { b.erase("messages"); }},
        {"missing createdAt", [](json& b) { b.erase("createdAt"); }},
        {"createdAt as a date string", [](json& b) { b["createdAt"] = "2026-12-16T00:00:00Z"; }},
        {"id not a UUID", [](json& b) { b["id"] = "thread-1"; }},
        {"documentID a number", [](json& b) { b["documentID"] = 7; }},
        {"dropped with a fraction", [](json& b) { b["messages"][0]["dropped"] = 1.5; }},
        {"notFound as a number", [](json& b) { b["messages"][0]["notFound"] = 0; }},
        {"unknown shape", [](json& b) { b["shape"] = "grid"; }},
        {"unknown guide", [](json& b) { b["guide"] = "Why"; }},
        {"figures not a list", [](json& b) { b["messages"][1]["figures"] = json::object(); }},
        {"figure without caption", [](json& b) { b["messages"][1]["figures"][0].erase("caption"); }},
        {"citation block as text", [](json& b) { b["messages"][1]["sentences"][0]["citations"][0]["block"] = "3"; }},
        {"citation file without to", [](json& b) { b["messages"][1]["sentences"][0]["citations"][0]["file"].erase("to"); }},
        {"range without quote", [](json& b) { b["range"].erase("quote"); }},
        {"edit with an unknown state", [](json& b) { b["messages"][1]["edit"]["state"] = "open"; }},
        {"a message that is a string", [](json& b) { b["messages"][0] = "Why here?"; }},
        {"not an object", [](json& b) { b = json::array({b}); }},
    };
    for (const Case& c : cases) {
        json body = unordered(fullBody);
        c.change(body);
        EXPECT_THROW(MarginThread::decoded(body.dump()), DecodingError) << c.name;
    }
    EXPECT_THROW(MarginThread::decoded("{\"id\": "), DecodingError);
    EXPECT_THROW(MarginThread::decoded(""), DecodingError);
}

TEST(MarginThreadTest, EnumerationNamesAreExact) {
    EXPECT_EQ(enumFromRaw<Kind>("change"), Kind::change);
    EXPECT_FALSE(enumFromRaw<Kind>("Change"));
    EXPECT_EQ(enumFromRaw<Who>("claude"), Who::claude);
    EXPECT_FALSE(enumFromRaw<Who>("model"));
    EXPECT_EQ(rawValue(MarginThread::Guide::context), "context");
    EXPECT_EQ(MarginThread::rank(MarginThread::Guide::means), 2);
    EXPECT_EQ(allCases<MarginThread::Guide>().size(), 4u);
}

Message you(const std::string& text) { return Message::you(text); }

Message claude(std::vector<Sentence> sentences, std::optional<std::string> unsaid = std::nullopt,
               std::vector<Figure> figures = {}) {
    return Message(UUID::random(), Who::claude, "", std::move(sentences), std::move(unsaid), std::move(figures), false,
                   0, std::nullopt, std::nullopt);
}

MarginThread threadOf(Kind kind, std::vector<Message> messages, std::optional<WordRange> range = std::nullopt) {
    return MarginThread(threadID, documentID, kind, std::move(range), std::move(messages), 1, std::nullopt, std::nullopt,
                        std::nullopt);
}

TEST(MarginThreadTest, NoteTextAndPassageContext) {
    const Citation cited(documentID, "Tides", 3, "the moon", std::nullopt, std::nullopt, std::nullopt);
    const Citation emptyQuote(documentID, "Tides", 4, "", std::nullopt, std::nullopt, std::nullopt);
    const Figure figure{"Orbit", "", "Round it goes", "<svg/>", {}};
    const MarginThread thread =
        threadOf(Kind::ask,
                 {you("Why here?"), claude({Sentence("One.", {cited}), Sentence("Two.", {emptyQuote})}, "Unsaid.",
                                           {figure}),
                  you("")},
                 WordRange(0, 2, "the tide turns", std::nullopt, std::nullopt));
    EXPECT_EQ(thread.noteText(), "Why here?\nOne. Two.\nUnsaid.\nOrbit\nRound it goes");
    EXPECT_TRUE(thread.isNote());
    // Empty quotes are kept, so two spaces end the context.
    EXPECT_EQ(thread.passageContext(), "the tide turns the moon ");

    MarginThread change = thread;
    change.kind = Kind::change;
    EXPECT_EQ(change.noteText(), "");
    EXPECT_FALSE(change.isNote());
    EXPECT_EQ(change.passageContext(), thread.passageContext());

    EXPECT_EQ(threadOf(Kind::chat, {}).passageContext(), "");
    EXPECT_EQ(threadOf(Kind::chat, {}, WordRange(0, 0, "", std::nullopt, std::nullopt)).passageContext(), "");
}

TEST(MarginThreadTest, Replies) {
    struct Case {
        std::string name;
        std::vector<Message> messages;
        std::optional<std::string> noteReply;
        std::string replyText;
    };
    const Figure orbit{"Orbit", "", "The moon circles the earth", "<svg/>", {}};
    const Figure untitled{"", "", "Ends here.", "<svg/>", {}};
    const std::vector<Case> cases{
        {"unsaid alone", {you("q"), claude({}, "Not in the text.")}, "Not in the text.", "Not in the text."},
        {"figure alone", {claude({}, std::nullopt, {orbit})}, "Orbit. The moon circles the earth.", ""},
        {"figure without title", {claude({}, std::nullopt, {untitled})}, "Ends here.", ""},
        {"trimmed sentences", {claude({Sentence("  A. \n", {}), Sentence("", {})})}, "  A. \n", "A."},
        {"sentences and unsaid", {claude({Sentence("  A. ", {})}, "B")}, "  A. ", "A. B"},
        {"empty answer then a real one", {claude({}, ""), you("again"), claude({Sentence("C.", {})})}, "C.", "C."},
        {"two answers", {claude({Sentence("A.", {})}), claude({}, "B.")}, "A.", "A.\n\nB."},
        {"no answer", {you("q")}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const MarginThread thread = threadOf(Kind::ask, c.messages);
        EXPECT_EQ(thread.noteReply(), c.noteReply) << c.name;
        EXPECT_EQ(thread.replyText(), c.replyText) << c.name;
    }
}

TEST(MarginThreadTest, WaitingFoldedAndNextQuestion) {
    const Message answer = claude({Sentence("A.", {})});
    EXPECT_EQ(threadOf(Kind::note, {you("mine")}).waiting(), 0);
    const MarginThread asked = threadOf(Kind::ask, {you("first?")});
    EXPECT_EQ(asked.waiting(), 1);
    EXPECT_EQ(asked.nextQuestion().asked, "first?");
    EXPECT_TRUE(asked.nextQuestion().before.empty());
    EXPECT_EQ(asked.noteAsked(), "first?");

    const MarginThread talk = threadOf(Kind::ask, {you(""), you("q1"), answer, you("q2"), answer, you("q3"), you("q4")});
    EXPECT_EQ(talk.waiting(), 2);
    EXPECT_EQ(talk.noteAsked(), "q1");
    EXPECT_EQ(talk.foldedReplies(), 2);
    const MarginThread::NextQuestion next = talk.nextQuestion();
    EXPECT_EQ(next.asked, "q3");
    EXPECT_EQ(next.before.size(), 5u);

    const MarginThread answered = threadOf(Kind::ask, {you("q"), answer, you("q2"), answer, you("q3")});
    EXPECT_EQ(answered.foldedReplies(), 2);
    EXPECT_EQ(answered.nextQuestion().asked, "q3");
    const MarginThread done = threadOf(Kind::ask, {you("q"), answer});
    EXPECT_EQ(done.waiting(), 0);
    EXPECT_FALSE(done.nextQuestion().asked);
    EXPECT_EQ(done.nextQuestion().before, done.messages);
    EXPECT_EQ(threadOf(Kind::ask, {you("q")}).foldedReplies(), 0);
}

TEST(MarginThreadTest, SamePlaceIgnoresTitleAndQuote) {
    const Citation a(documentID, "Tides", 3, "the moon", "s1", std::nullopt, std::nullopt);
    Citation retitled = a;
    retitled.title = "Tides, revised";
    retitled.quote = "the sun";
    EXPECT_TRUE(a.isSamePlace(retitled));
    Citation withFile = a;
    withFile.file = FolderLines("/f", "a.md", 1, 2);
    EXPECT_FALSE(a.isSamePlace(withFile));
    Citation otherSentence = a;
    otherSentence.sentence.reset();
    EXPECT_FALSE(a.isSamePlace(otherSentence));
    Citation otherBlock = a;
    otherBlock.block = 4;
    EXPECT_FALSE(a.isSamePlace(otherBlock));
}

TEST(MarginThreadTest, ReaderNotes) {
    const WordRange words(0, 2, "the tide turns", std::nullopt, std::nullopt);
    MarginThread note = MarginThread::readerNote(documentID, words, "Check the date", 42);
    EXPECT_TRUE(note.isReaderNote());
    EXPECT_EQ(note.readerText(), "Check the date");
    EXPECT_EQ(note.range, words);
    EXPECT_EQ(note.createdAt, 42);
    ASSERT_EQ(note.messages.size(), 1u);
    EXPECT_EQ(note.messages[0].who, Who::you);
    EXPECT_NE(MarginThread::readerNote(documentID, words, "x", 1).id, note.id);

    MarginThread talk = threadOf(Kind::ask, {claude({Sentence("A.", {})}), you("q"), you("q2")});
    EXPECT_FALSE(talk.isReaderNote());
    EXPECT_EQ(talk.readerText(), "q");
    talk.setReaderText("only this");
    ASSERT_EQ(talk.messages.size(), 1u);
    EXPECT_EQ(talk.readerText(), "only this");
    EXPECT_EQ(talk.kind, Kind::ask);
    EXPECT_EQ(threadOf(Kind::note, {claude({})}).readerText(), "");
}

TEST(MarginThreadTest, EditIsTheLastMessagesProposal) {
    BlockProposal first(UUID::random(), documentID, BlockEdit::delete_("b1"), std::nullopt, "", "first",
                        BlockProposal::State::pending, std::nullopt, 1);
    BlockProposal second = first;
    second.id = UUID::random();
    second.why = "second";
    Message a = claude({});
    a.edit = first;
    Message b = claude({});
    b.edit = second;
    MarginThread thread = threadOf(Kind::change, {a, b, you("and?")});
    EXPECT_EQ(thread.edit(), second);
    BlockProposal rejected = second;
    rejected.reject(5);
    thread.setEdit(rejected);
    EXPECT_EQ(thread.messages[0].edit, first);
    EXPECT_EQ(thread.messages[1].edit, rejected);

    MarginThread plain = threadOf(Kind::ask, {you("q"), claude({})});
    const MarginThread before = plain;
    plain.setEdit(rejected);
    EXPECT_EQ(plain, before);
    EXPECT_FALSE(plain.edit());
}

}  // namespace
}  // namespace nivlet::margin_thread_test
