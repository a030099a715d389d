#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "margin/MarginLine.h"
#include "library/MarginThread.h"

namespace nivlet {

// One open margin thread with what the margin is doing with it. `apply` moves it on by one
// event and says what to do with the stored copy; the caller saves or removes it.
struct MarginThreadState {
    // What the margin shows for the thread.
    struct Activity {
        struct Working {
            std::string label;  // the thread's working label
            auto fields() const { return std::tie(label); }
        };
        struct Held {
            MarginHold hold;
            auto fields() const { return std::tie(hold); }
        };
        struct Quiet {
            auto fields() const { return std::tuple<>(); }
        };
        using Value = std::variant<Working, Held, Quiet>;
        Value value;

        Activity() : value(Quiet{}) {}
        template <class Case>
            requires std::is_constructible_v<Value, Case>
        Activity(Case c) : value(std::move(c)) {}
        static Activity working(std::string label) { return Working{std::move(label)}; }
        static Activity held(MarginHold hold) { return Held{std::move(hold)}; }
        static Activity quiet() { return Quiet{}; }

        template <class Case>
        const Case* as() const { return std::get_if<Case>(&value); }
        auto fields() const { return std::tie(value); }
        bool operator==(const Activity& other) const { return Record::same(*this, other); }
    };

    struct Event {
        struct Typed {  // the reader typed a message
            std::string text;
            auto fields() const { return std::tie(text); }
        };
        struct Held {  // an attempt was held
            MarginHold hold;
            auto fields() const { return std::tie(hold); }
        };
        struct Replied {  // a reply arrived
            MarginThread::Message message;
            auto fields() const { return std::tie(message); }
        };
        struct Sent {  // the question went out
            auto fields() const { return std::tuple<>(); }
        };
        struct Dismissed {  // the reader dismissed the thread
            auto fields() const { return std::tuple<>(); }
        };
        using Value = std::variant<Typed, Held, Replied, Sent, Dismissed>;
        Value value;

        template <class Case>
            requires std::is_constructible_v<Value, Case>
        Event(Case c) : value(std::move(c)) {}
        static Event typed(std::string text) { return Typed{std::move(text)}; }
        static Event held(MarginHold hold) { return Held{std::move(hold)}; }
        static Event replied(MarginThread::Message message) { return Replied{std::move(message)}; }
        static Event sent() { return Sent{}; }
        static Event dismissed() { return Dismissed{}; }

        template <class Case>
        const Case* as() const { return std::get_if<Case>(&value); }
        auto fields() const { return std::tie(value); }
        bool operator==(const Event& other) const { return Record::same(*this, other); }
    };

    // What the caller does with the stored thread.
    enum class Effect { none, save, remove };

    std::optional<MarginThread> thread;  // none once removed
    Activity activity;
    // The ids of the reader's questions held for credential-like text: shown in the thread but
    // never stored, until the reader answers the hold by sending them anyway or dropping them.
    std::vector<UUID> heldQuestions;

    MarginThreadState() = default;
    // A state held for a credential holds the reader's last questions that look like they hold one.
    MarginThreadState(std::optional<MarginThread> thread, Activity activity);

    Effect apply(const Event& event);

    auto fields() const { return std::tie(thread, activity, heldQuestions); }
    bool operator==(const MarginThreadState& other) const { return Record::same(*this, other); }
};

}  // namespace nivlet
