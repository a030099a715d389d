// The open thread's state machine driving a real library, as the margin does: each effect is
// carried out on the store (save or remove), and what the store holds is checked after every
// event. A question held for credential-like text must never reach the library unless the
// reader sends it anyway, in any kind of thread, and ending a hold must keep what was sent.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "citations/SecretScan.h"
#include "library/LibraryStore.h"
#include "library/MarginThread.h"
#include "margin/MarginThreadState.h"
#include "support/TempFolder.h"

namespace nivlet::margin_hold_store_test {
namespace {

using Kind = MarginThread::Kind;
using Who = MarginThread::Message::Who;
using Message = MarginThread::Message;
using State = MarginThreadState;
using Event = MarginThreadState::Event;
using Activity = MarginThreadState::Activity;
using Effect = MarginThreadState::Effect;

constexpr Date now = 819028800;

Message claude(const std::string& sentence) {
    return Message(UUID::random(), Who::claude, "", {MarginThread::Sentence(sentence, {})}, std::nullopt, {}, false, 0,
                   std::nullopt, std::nullopt);
}

// An Anthropic key that no other walk step types: "sk-ant-api03-" and 24 letters spelling `n`.
std::string key(std::size_t n) {
    std::string letters(24, 'a');
    for (std::size_t i = letters.size(); i-- > 0 && n; n /= 26) letters[i] = static_cast<char>('a' + n % 26);
    return "sk-ant-api03-" + letters;
}

bool isHeldForSecret(const State& state) {
    const auto* held = state.activity.as<Activity::Held>();
    return held && held->hold.as<MarginHold::Secret>();
}

std::vector<std::string> texts(const MarginThread& thread) {
    std::vector<std::string> out;
    for (const Message& m : thread.messages)
        out.push_back((m.who == Who::you ? "you:" : "claude:") + (m.sentences.empty() ? m.text : m.sentences[0].text));
    return out;
}

// A library with one document.
struct Library {
    test::TempFolder folder;
    LibraryStore store{folder.path() / "library.sqlite", [] { return now; }};
    UUID documentID = UUID::random();

    Library() {
        store.save(LibraryEntry(Document(documentID, "Tides", Source(Source::Kind::file), now,
                                         {Block("b1", Block::Kind::paragraph(), {Run("The moon pulls the sea.")})}),
                                0, std::nullopt, std::nullopt));
    }

    // Every byte the library keeps on disk, the write-ahead log included.
    std::string files() const {
        std::string bytes;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            std::ifstream in(entry.path(), std::ios::binary);
            bytes.append(std::istreambuf_iterator<char>(in), {});
        }
        return bytes;
    }
};

// A thread of the library driven through the state machine, as the margin drives it.
struct Margin {
    LibraryStore& store;
    State state;
    UUID threadID;

    Margin(Library& library, Kind kind, std::vector<Message> messages, Activity activity = Activity::quiet())
        : store(library.store) {
        MarginThread thread(UUID::random(), library.documentID, kind, std::nullopt, std::move(messages), now,
                            std::nullopt, std::nullopt, std::nullopt);
        threadID = thread.id;
        if (!thread.messages.empty()) store.saveMarginThread(thread);
        state = State(std::move(thread), std::move(activity));
    }

    // Applies the event and carries out its effect on the store.
    Effect apply(const Event& event) {
        const Effect effect = state.apply(event);
        if (effect == Effect::save) store.saveMarginThread(*state.thread);
        if (effect == Effect::remove) store.removeMarginThread(threadID);
        return effect;
    }
    std::optional<MarginThread> stored() { return store.marginThread(threadID); }
};

// A reply that comes while a credential is held lands before the held question, in a note
// thread too (which never waits for an answer), and the next save keeps the reply, not the key.
TEST(MarginHoldStoreTest, ANoteThreadHoldsACredentialAsEveryThreadDoes) {
    struct Ending {
        const char* name;
        std::vector<Event> events;  // the last one answers the hold
        std::vector<std::string> stored;
    };
    const std::vector<Ending> endings = {
        {"don't send", {Event::dismissed()}, {"you:My note.", "claude:Polished."}},
        {"a clean message typed, then don't send",
         {Event::typed("Also the tides."), Event::dismissed()},
         {"you:My note.", "claude:Polished.", "you:Also the tides."}},
    };
    Library library;
    for (const Ending& ending : endings) {
        const char* name = ending.name;
        Margin margin(library, Kind::note, {Message::you("My note.")});
        EXPECT_EQ(margin.apply(Event::typed("my " + key(1))), Effect::none) << name;
        EXPECT_EQ(margin.apply(Event::replied(claude("Polished."))), Effect::none) << name;
        EXPECT_EQ(texts(*margin.state.thread),
                  (std::vector<std::string>{"you:My note.", "claude:Polished.", "you:my " + key(1)}))
            << name;
        for (std::size_t i = 0; i + 1 < ending.events.size(); ++i)
            EXPECT_EQ(margin.apply(ending.events[i]), Effect::none) << name;
        EXPECT_EQ(margin.apply(ending.events.back()), Effect::save) << name;
        const std::optional<MarginThread> stored = margin.stored();
        ASSERT_TRUE(stored) << name;
        EXPECT_EQ(*stored, *margin.state.thread) << name;
        EXPECT_EQ(texts(*stored), ending.stored) << name;
    }
    EXPECT_EQ(library.files().find(key(1)), std::string::npos);
    // Sent anyway, the reply that came meanwhile and the key are both kept, in that order.
    Margin margin(library, Kind::note, {Message::you("My note.")});
    margin.apply(Event::typed("my " + key(1)));
    margin.apply(Event::replied(claude("Polished.")));
    EXPECT_EQ(margin.apply(Event::sent()), Effect::save);
    EXPECT_EQ(texts(*margin.stored()), (std::vector<std::string>{"you:My note.", "claude:Polished.", "you:my " + key(1)}));
}

// A question sent anyway is the reader's choice: a later hold, however it ends, leaves it.
TEST(MarginHoldStoreTest, AHoldAfterAQuestionSentAnywayKeepsThatQuestion) {
    struct Walk {
        const char* name;
        std::vector<Event> ending;
        std::vector<std::string> messages;
    };
    const std::vector<Walk> walks = {
        {"a clean question typed, then don't send", {Event::typed("And the sea?"), Event::dismissed()},
         {"you:What pulls it?", "you:is " + key(1) + " right?", "you:And the sea?"}},
        {"don't send", {Event::dismissed()}, {"you:What pulls it?", "you:is " + key(1) + " right?"}},
    };
    Library library;
    for (const Walk& walk : walks) {
        for (const Kind kind : {Kind::ask, Kind::note, Kind::chat}) {
            Margin margin(library, kind, {Message::you("What pulls it?")}, Activity::working("Reading"));
            margin.apply(Event::typed("is " + key(1) + " right?"));
            EXPECT_EQ(margin.apply(Event::sent()), Effect::save) << walk.name;  // "Send anyway"
            EXPECT_EQ(margin.apply(Event::typed("and " + key(2) + "?")), Effect::none) << walk.name;
            EXPECT_TRUE(isHeldForSecret(margin.state)) << walk.name;
            for (const Event& event : walk.ending) margin.apply(event);
            EXPECT_FALSE(isHeldForSecret(margin.state)) << walk.name;
            ASSERT_TRUE(margin.stored()) << walk.name;
            EXPECT_EQ(texts(*margin.stored()), walk.messages) << walk.name;
            EXPECT_EQ(*margin.stored(), *margin.state.thread) << walk.name;
            // The answer to the question sent anyway still finds it.
            EXPECT_EQ(margin.apply(Event::replied(claude("The moon."))), Effect::save) << walk.name;
            const std::vector<std::string> answered = texts(*margin.stored());
            if (kind != Kind::note) {
                EXPECT_EQ(answered[1], "claude:The moon.") << walk.name;
            }
        }
    }
    EXPECT_EQ(library.files().find(key(2)), std::string::npos);
}

// A question typed while another is held for a credential does not end the hold: the held one
// stays in the thread, held, and nothing reaches the library until the reader answers the hold.
// Then "Don't send" drops the held question alone and keeps the new one; "Send anyway" keeps both.
TEST(MarginHoldStoreTest, AQuestionTypedDuringAHoldWaitsBehindTheHeldOne) {
    Library library;
    for (const bool sendAnyway : {false, true}) {
        Margin margin(library, Kind::ask, {Message::you("What pulls it?"), claude("The moon.")});
        const MarginThread before = *margin.stored();
        EXPECT_EQ(margin.apply(Event::typed("is " + key(1) + " right?")), Effect::none);
        EXPECT_EQ(margin.apply(Event::typed("And the sea?")), Effect::none);
        EXPECT_TRUE(isHeldForSecret(margin.state));
        EXPECT_EQ(texts(*margin.state.thread), (std::vector<std::string>{"you:What pulls it?", "claude:The moon.",
                                                                          "you:is " + key(1) + " right?",
                                                                          "you:And the sea?"}));
        EXPECT_EQ(*margin.stored(), before);

        EXPECT_EQ(margin.apply(sendAnyway ? Event::sent() : Event::dismissed()), Effect::save);
        std::vector<std::string> kept = {"you:What pulls it?", "claude:The moon."};
        if (sendAnyway) kept.push_back("you:is " + key(1) + " right?");
        kept.push_back("you:And the sea?");
        EXPECT_EQ(texts(*margin.stored()), kept) << sendAnyway;
        EXPECT_EQ(*margin.stored(), *margin.state.thread) << sendAnyway;
    }
}

// Random walks of the reader and the model through every kind of thread over a real library.
// After each event: nothing credential-like that the reader did not send anyway is stored; once
// no credential is held the store holds exactly the thread in hand; ending a hold keeps every
// question sent anyway; and at the end no held key is anywhere in the library's files.
TEST(MarginHoldStoreTest, RandomWalksNeverStoreAHeldCredential) {
    const std::vector<Kind> kinds = {Kind::explain, Kind::ask, Kind::draw, Kind::read, Kind::chat, Kind::change, Kind::note};
    Library library;
    std::size_t keys = 0;
    std::set<std::string> typedKeys, sentAnyway;
    for (unsigned seed = 1; seed <= 120; ++seed) {
        std::mt19937 random(seed);
        const Kind kind = kinds[random() % kinds.size()];
        Margin margin(library, kind, {Message::you("First words.")},
                      random() % 2 ? Activity::working("Reading") : Activity::quiet());
        std::set<std::string> pending;
        for (int step = 0; step < 30 && margin.state.thread; ++step) {
            const unsigned pick = random() % 20;
            const bool heldBefore = isHeldForSecret(margin.state);
            Event event = Event::dismissed();
            std::string trace = "seed " + std::to_string(seed) + " step " + std::to_string(step) + ": ";
            if (pick < 5) {
                const std::string text = "key " + key(++keys);
                ASSERT_FALSE(SecretScan::kinds(text).empty());
                typedKeys.insert(text);
                pending.insert(text);
                event = Event::typed(text);
                trace += "typed a key";
            } else if (pick < 9) {
                event = Event::typed("Words " + std::to_string(step) + ".");
                trace += "typed";
            } else if (pick < 13) {
                event = Event::replied(claude("Answer " + std::to_string(step) + "."));
                trace += "replied";
            } else if (pick < 15) {
                event = Event::held(pick % 2 ? MarginHold::unanswered() : MarginHold::failed("Took too long"));
                trace += "held";
            } else if (pick < 18) {
                event = Event::sent();
                trace += "sent";
            } else {
                trace += "dismissed";
            }
            std::vector<std::string> keptBefore;
            for (const Message& message : margin.state.thread->messages)
                if (sentAnyway.contains(message.text)) keptBefore.push_back(message.text);

            margin.apply(event);

            if (heldBefore && !isHeldForSecret(margin.state)) {
                if (event.as<Event::Sent>()) sentAnyway.insert(pending.begin(), pending.end());
                pending.clear();
                if (margin.state.thread) {
                    std::vector<std::string> keptAfter;
                    for (const Message& message : margin.state.thread->messages)
                        if (sentAnyway.contains(message.text)) keptAfter.push_back(message.text);
                    for (const std::string& text : keptBefore)
                        EXPECT_NE(std::find(keptAfter.begin(), keptAfter.end(), text), keptAfter.end())
                            << trace << ": a question sent anyway was dropped";
                }
            }
            const std::optional<MarginThread> stored = margin.stored();
            for (const Message& message : stored ? stored->messages : std::vector<Message>{}) {
                const bool secret = !SecretScan::kinds(message.text).empty();
                EXPECT_TRUE(!secret || sentAnyway.contains(message.text)) << trace << ": stored " << message.text;
            }
            if (!isHeldForSecret(margin.state)) {
                EXPECT_EQ(stored.has_value(), margin.state.thread.has_value()) << trace;
                if (stored && margin.state.thread) {
                    EXPECT_EQ(texts(*stored), texts(*margin.state.thread)) << trace;
                }
            }
            if (HasFailure()) return;
        }
    }
    const std::string files = library.files();
    for (const std::string& text : typedKeys) {
        EXPECT_TRUE(sentAnyway.contains(text) || files.find(text.substr(4)) == std::string::npos) << text;
    }
}

}  // namespace
}  // namespace nivlet::margin_hold_store_test
