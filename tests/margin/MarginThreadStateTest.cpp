#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "margin/MarginThreadState.h"
#include "citations/SecretScan.h"

namespace nivlet::margin_thread_state_test {
namespace {

using Kind = MarginThread::Kind;
using Who = MarginThread::Message::Who;
using Message = MarginThread::Message;
using State = MarginThreadState;
using Event = MarginThreadState::Event;
using Activity = MarginThreadState::Activity;
using Effect = MarginThreadState::Effect;

const UUID documentID = *UUID::parse("0E984725-C51C-4BF4-9960-E1C80E27ABA0");

Message you(const std::string& text) { return Message::you(text); }
Message claude(const std::string& sentence) {
    return Message(UUID::random(), Who::claude, "", {MarginThread::Sentence(sentence, {})}, std::nullopt, {}, false, 0,
                   std::nullopt, std::nullopt);
}

MarginThread thread(Kind kind, std::vector<Message> messages, Date at = 1) {
    return MarginThread(UUID::random(), documentID, kind, std::nullopt, std::move(messages), at, std::nullopt,
                        std::nullopt, std::nullopt);
}

std::vector<std::string> texts(const MarginThread& t) {
    std::vector<std::string> out;
    for (const Message& m : t.messages)
        out.push_back((m.who == Who::you ? "you:" : "claude:") + (m.sentences.empty() ? m.text : m.sentences[0].text));
    return out;
}

TEST(MarginThreadStateTest, Transitions) {
    const MarginHold failed = MarginHold::failed("Took too long");
    struct Case {
        std::string name;
        State state;
        Event event;
        std::vector<std::string> messages;  // afterwards; empty for a removed thread
        Activity activity;
        Effect effect;
    };
    const MarginThread asked = thread(Kind::ask, {you("q")});
    const MarginThread answered = thread(Kind::ask, {you("q"), claude("A.")});
    const std::vector<Case> cases{
        {"typed while working", State(asked, Activity::working("Reading")), Event::typed("more"),
         {"you:q", "you:more"}, Activity::working("Reading"), Effect::save},
        {"typed while held", State(asked, Activity::held(failed)), Event::typed("more"), {"you:q", "you:more"},
         Activity::quiet(), Effect::save},
        {"typed while quiet", State(answered, Activity::quiet()), Event::typed("next"),
         {"you:q", "claude:A.", "you:next"}, Activity::quiet(), Effect::save},
        {"held", State(asked, Activity::working("Reading")), Event::held(failed), {"you:q"}, Activity::held(failed),
         Effect::none},
        {"replied to one question", State(asked, Activity::working("Reading")), Event::replied(claude("A.")),
         {"you:q", "claude:A."}, Activity::quiet(), Effect::save},
        {"replied with two questions waiting", State(thread(Kind::ask, {you("q1"), you("q2")}), Activity::quiet()),
         Event::replied(claude("A1.")), {"you:q1", "claude:A1.", "you:q2"}, Activity::quiet(), Effect::save},
        {"replied with three waiting", State(thread(Kind::ask, {you("q1"), you("q2"), you("q3")}), Activity::quiet()),
         Event::replied(claude("A1.")), {"you:q1", "claude:A1.", "you:q2", "you:q3"}, Activity::quiet(), Effect::save},
        {"replied with none waiting", State(answered, Activity::quiet()), Event::replied(claude("B.")),
         {"you:q", "claude:A.", "claude:B."}, Activity::quiet(), Effect::save},
        {"sent", State(asked, Activity::quiet()), Event::sent(), {"you:q"}, Activity::working("Reading"), Effect::none},
        {"dismissed with an answer and nothing pending", State(answered, Activity::held(failed)), Event::dismissed(),
         {"you:q", "claude:A."}, Activity::quiet(), Effect::none},
        {"dismissed with two pending after the answer",
         State(thread(Kind::ask, {you("q"), claude("A."), you("q2"), you("q3")}), Activity::quiet()), Event::dismissed(),
         {"you:q", "claude:A."}, Activity::quiet(), Effect::save},
        {"dismissed without a reply", State(asked, Activity::working("Reading")), Event::dismissed(), {},
         Activity::quiet(), Effect::remove},
        // A question that looks like it holds a credential is not kept until the reader sends it anyway.
        {"typed a credential", State(answered, Activity::quiet()), Event::typed("key AKIAIOSFODNN7EXAMPLE"),
         {"you:q", "claude:A.", "you:key AKIAIOSFODNN7EXAMPLE"}, Activity::held(MarginHold::secret({"AWS key"})),
         Effect::none},
        {"sent anyway", State(asked, Activity::held(MarginHold::secret({"AWS key"}))), Event::sent(), {"you:q"},
         Activity::working("Reading"), Effect::save},
    };
    for (const Case& c : cases) {
        State state = c.state;
        EXPECT_EQ(state.apply(c.event), c.effect) << c.name;
        EXPECT_EQ(state.activity, c.activity) << c.name;
        if (c.messages.empty()) {
            EXPECT_FALSE(state.thread) << c.name;
        } else {
            ASSERT_TRUE(state.thread) << c.name;
            EXPECT_EQ(texts(*state.thread), c.messages) << c.name;
            EXPECT_EQ(state.thread->id, c.state.thread->id) << c.name;
        }
    }
}

TEST(MarginThreadStateTest, WithoutAThreadNothingHappens) {
    for (const Event& event : {Event::typed("x"), Event::held(MarginHold::unanswered()), Event::replied(claude("A.")),
                               Event::sent(), Event::dismissed()}) {
        State state(std::nullopt, Activity::working("Reading"));
        EXPECT_EQ(state.apply(event), Effect::none);
        EXPECT_EQ(state, State(std::nullopt, Activity::working("Reading")));
    }
}

TEST(MarginThreadStateTest, DontSendDropsTheHeldQuestion) {
    State state(thread(Kind::ask, {you("q"), claude("A.")}), Activity::quiet());
    state.apply(Event::typed("token sk-ant-api03-abcdefghijklmnopqrstuvwx"));
    EXPECT_EQ(state.apply(Event::dismissed()), Effect::save);
    EXPECT_EQ(texts(*state.thread), (std::vector<std::string>{"you:q", "claude:A."}));
}

// Walks of the reader through a held credential. Whatever the order of events, a thread handed
// to the store holds no credential-like text unless the reader sent it anyway.
TEST(MarginThreadStateTest, NothingHeldIsSavedUntilSentAnyway) {
    const std::string key = "key AKIAIOSFODNN7EXAMPLE";
    const MarginHold secret = MarginHold::secret({"AWS key"});
    struct Walk {
        std::string name;
        State start;
        std::vector<Event> events;
        std::vector<std::string> messages;  // afterwards
        Activity activity;
        bool sentAnyway = false;
    };
    const std::vector<Walk> walks{
        {"typed once", State(thread(Kind::ask, {you("q"), claude("A.")}), Activity::quiet()), {Event::typed(key)},
         {"you:q", "claude:A.", "you:" + key}, Activity::held(secret)},
        // Another question does not answer the hold: the held one stays, held, until the reader
        // sends it anyway or drops it, and the new one is kept either way.
        {"typed while held", State(thread(Kind::ask, {you("q"), claude("A.")}), Activity::quiet()),
         {Event::typed(key), Event::typed("a clean question")}, {"you:q", "claude:A.", "you:" + key, "you:a clean question"},
         Activity::held(secret)},
        {"typed twice while held, then don't send", State(thread(Kind::ask, {you("q"), claude("A.")}), Activity::quiet()),
         {Event::typed(key), Event::typed("token sk-ant-api03-abcdefghijklmnopqrstuvwx"), Event::typed("clean"),
          Event::dismissed()},
         {"you:q", "claude:A.", "you:clean"}, Activity::quiet()},
        {"typed while working, then clean, then don't send", State(thread(Kind::ask, {you("q1")}), Activity::working("Reading")),
         {Event::typed(key), Event::typed("q3"), Event::dismissed()}, {"you:q1", "you:q3"}, Activity::quiet()},
        {"typed while held, then sent anyway", State(thread(Kind::ask, {you("q"), claude("A.")}), Activity::quiet()),
         {Event::typed(key), Event::typed("clean"), Event::sent()}, {"you:q", "claude:A.", "you:" + key, "you:clean"},
         Activity::working("Reading"), true},
        {"a reply to an earlier question while held", State(thread(Kind::ask, {you("q1")}), Activity::working("Reading")),
         {Event::typed(key), Event::typed("q3"), Event::replied(claude("A1.")), Event::held(MarginHold::unanswered())},
         {"you:q1", "claude:A1.", "you:" + key, "you:q3"}, Activity::held(secret)},
        {"don't send after a reply", State(thread(Kind::ask, {you("q1")}), Activity::working("Reading")),
         {Event::typed(key), Event::replied(claude("A1.")), Event::dismissed()}, {"you:q1", "claude:A1."},
         Activity::quiet()},
        {"sent anyway", State(thread(Kind::ask, {you("q"), claude("A.")}), Activity::quiet()),
         {Event::typed(key), Event::sent(), Event::replied(claude("B."))}, {"you:q", "claude:A.", "you:" + key, "claude:B."},
         Activity::quiet(), true},
    };
    for (const Walk& walk : walks) {
        State state = walk.start;
        bool confirmed = false;
        for (const Event& event : walk.events) {
            confirmed = confirmed || (event.as<Event::Sent>() && state.activity == Activity::held(secret));
            if (state.apply(event) != Effect::save || confirmed) continue;
            for (const Message& message : state.thread->messages)
                EXPECT_TRUE(SecretScan::kinds(message.text).empty()) << walk.name << ": saved " << message.text;
        }
        EXPECT_EQ(confirmed, walk.sentAnyway) << walk.name;
        ASSERT_TRUE(state.thread) << walk.name;
        EXPECT_EQ(texts(*state.thread), walk.messages) << walk.name;
        EXPECT_EQ(state.activity, walk.activity) << walk.name;
    }
}

TEST(MarginThreadStateTest, WorkingLabels) {
    MarginThread drawing = thread(Kind::draw, {});
    EXPECT_EQ(thread(Kind::change, {you("shorter")}).workingLabel(), "Writing");
    EXPECT_EQ(drawing.workingLabel(), "Drawing");
    State state(drawing, Activity::quiet());
    state.apply(Event::sent());
    EXPECT_EQ(state.activity, Activity::working("Drawing"));
    state.apply(Event::typed("with arrows"));
    state.apply(Event::sent());
    EXPECT_EQ(state.activity, Activity::working("Reading"));
    EXPECT_EQ(thread(Kind::note, {}).workingLabel(), "Reading");
}

TEST(MarginThreadStateTest, DerivedMembers) {
    const MarginThread note = thread(Kind::note, {you("mine")});
    EXPECT_FALSE(note.isUnanswered());
    EXPECT_TRUE(thread(Kind::ask, {you("q")}).isUnanswered());
    EXPECT_FALSE(thread(Kind::ask, {}).isUnanswered());
    EXPECT_FALSE(note.hasReply());
    Message figureOnly = claude("x");
    figureOnly.sentences.clear();
    EXPECT_TRUE(thread(Kind::draw, {figureOnly}).hasReply());
    EXPECT_FALSE(thread(Kind::draw, {figureOnly}).hasAnswerWords());
    EXPECT_TRUE(thread(Kind::ask, {claude("A.")}).hasAnswerWords());
    MarginThread all = thread(Kind::ask, {you("a"), you("b")});
    all.dropUnanswered();
    EXPECT_TRUE(all.messages.empty());
}

TEST(MarginThreadStateTest, MergingStoredAndLiveThreads) {
    const MarginThread a = thread(Kind::ask, {you("a")}, 1);
    const MarginThread b = thread(Kind::ask, {you("b")}, 3);
    MarginThread liveA = a;
    liveA.messages.push_back(claude("newer"));
    const MarginThread fresh = thread(Kind::ask, {you("fresh")}, 2);
    const MarginThread stray = thread(Kind::ask, {you("stray")}, 0);

    EXPECT_EQ(MarginThread::merged({a, b}, {liveA, fresh, stray}, {}), (std::vector<MarginThread>{a, b}));
    EXPECT_EQ(MarginThread::merged({a, b}, {liveA, fresh, stray}, {a.id, fresh.id}),
              (std::vector<MarginThread>{liveA, fresh, b}));
}

}  // namespace
}  // namespace nivlet::margin_thread_state_test
