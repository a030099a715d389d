#include "margin/MarginThreadState.h"

#include <algorithm>
#include <iterator>

#include "citations/SecretScan.h"

namespace nivlet {

namespace {

using Effect = MarginThreadState::Effect;
using Activity = MarginThreadState::Activity;
using Event = MarginThreadState::Event;

// After the questions still waiting, the reply answers the first of them: it goes right after
// it, and the others keep waiting behind it. Nothing from the first question held for a
// credential on was sent (the held questions, and whatever the reader typed while they were
// held), so the reply goes before all of that, in every kind of thread, and it stays last.
void insertReply(MarginThread& thread, MarginThread::Message reply, const std::vector<UUID>& held) {
    const auto unsent = std::ranges::find_if(thread.messages, [&](const MarginThread::Message& message) {
        return std::ranges::find(held, message.id) != held.end();
    });
    std::vector<MarginThread::Message> waiting(std::make_move_iterator(unsent),
                                               std::make_move_iterator(thread.messages.end()));
    thread.messages.erase(unsent, thread.messages.end());
    const auto pending = thread.waiting();
    const auto at = static_cast<std::int64_t>(thread.messages.size()) - std::max<std::int64_t>(pending - 1, 0);
    thread.messages.insert(thread.messages.begin() + at, std::move(reply));
    std::move(waiting.begin(), waiting.end(), std::back_inserter(thread.messages));
}

const MarginHold::Secret* heldSecret(const Activity& activity) {
    const auto* held = activity.as<Activity::Held>();
    return held ? held->hold.as<MarginHold::Secret>() : nullptr;
}

bool looksSecret(const MarginThread::Message& message) {
    return message.who == MarginThread::Message::Who::you && !SecretScan::kinds(message.text).empty();
}

}  // namespace

MarginThreadState::MarginThreadState(std::optional<MarginThread> thread, Activity activity)
    : thread(std::move(thread)), activity(std::move(activity)) {
    if (!this->thread || !heldSecret(this->activity)) return;
    const auto& messages = this->thread->messages;
    for (auto message = messages.rbegin(); message != messages.rend() && looksSecret(*message); ++message)
        heldQuestions.insert(heldQuestions.begin(), message->id);
}

Effect MarginThreadState::apply(const Event& event) {
    if (!thread) return Effect::none;
    // What looks like a credential is neither stored nor indexed until the reader chooses to
    // send it anyway. Until the reader answers the hold, nothing else ends it and nothing is
    // saved: a thread saved now would carry the held questions with it. Only those questions
    // are held: one the reader sent anyway before stays, whatever comes after it.
    const MarginHold::Secret* secret = heldSecret(activity);
    const auto dropHeld = [&] {
        std::erase_if(thread->messages, [&](const MarginThread::Message& message) {
            return std::ranges::find(heldQuestions, message.id) != heldQuestions.end();
        });
        heldQuestions.clear();
    };
    if (const auto* typed = event.as<Event::Typed>()) {
        MarginThread::Message message = MarginThread::Message::you(typed->text);
        if (auto kinds = SecretScan::kinds(typed->text); !kinds.empty()) {
            if (secret) kinds.insert(kinds.begin(), secret->kinds.begin(), secret->kinds.end());
            heldQuestions.push_back(message.id);
            thread->messages.push_back(std::move(message));
            activity = Activity::held(MarginHold::secret(std::move(kinds)));
            return Effect::none;
        }
        thread->messages.push_back(std::move(message));
        // Another question does not answer the hold: the held ones stay held, and this one waits
        // behind them, unsaved, for the reader's choice.
        if (secret) return Effect::none;
        if (!activity.as<Activity::Working>()) activity = Activity::quiet();
        return Effect::save;
    }
    if (const auto* held = event.as<Event::Held>()) {
        if (!secret) activity = Activity::held(held->hold);
        return Effect::none;
    }
    if (const auto* replied = event.as<Event::Replied>()) {
        // A reply to an earlier question waits with the held ones for the reader's choice.
        insertReply(*thread, replied->message, heldQuestions);
        if (secret) return Effect::none;
        activity = Activity::quiet();
        return Effect::save;
    }
    if (event.as<Event::Sent>()) {
        // Sent while held for a credential is the reader's "Send anyway": the questions may now be kept.
        const bool confirmed = secret != nullptr;
        heldQuestions.clear();
        activity = Activity::working(thread->workingLabel());
        return confirmed ? Effect::save : Effect::none;
    }
    // Dismissed while held for a credential is the reader's "Don't send": only the held questions
    // go; the thread is kept as it stands, with any reply that came and any question typed
    // meanwhile.
    activity = Activity::quiet();
    if (secret) {
        dropHeld();
        if (!thread->messages.empty()) return Effect::save;
        thread.reset();
        return Effect::remove;
    }
    if (!thread->hasReply()) {
        thread.reset();
        return Effect::remove;
    }
    // A note thread has no unanswered questions (its reader's messages are notes): nothing goes.
    if (!thread->isUnanswered()) return Effect::none;
    thread->dropUnanswered();
    return Effect::save;
}

}  // namespace nivlet
