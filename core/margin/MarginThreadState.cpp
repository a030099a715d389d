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
// it, and the others keep waiting behind it. Questions held for a credential were never sent, so
// the reply goes before them, in every kind of thread, and they stay last.
void insertReply(MarginThread& thread, MarginThread::Message reply, std::size_t held) {
    std::vector<MarginThread::Message> heldOnes(thread.messages.end() - static_cast<std::ptrdiff_t>(held),
                                                thread.messages.end());
    thread.messages.resize(thread.messages.size() - held);
    const auto waiting = thread.waiting();
    const auto at = static_cast<std::int64_t>(thread.messages.size()) - std::max<std::int64_t>(waiting - 1, 0);
    thread.messages.insert(thread.messages.begin() + at, std::move(reply));
    std::move(heldOnes.begin(), heldOnes.end(), std::back_inserter(thread.messages));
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
    heldQuestions = static_cast<std::size_t>(std::find_if_not(messages.rbegin(), messages.rend(), looksSecret) -
                                             messages.rbegin());
}

Effect MarginThreadState::apply(const Event& event) {
    if (!thread) return Effect::none;
    // What looks like a credential is neither stored nor indexed until the reader chooses to
    // send it anyway. Until the reader answers the hold, nothing else ends it and nothing is
    // saved: a thread saved now would carry the held questions with it. Only those questions
    // are held: one the reader sent anyway before stays, whatever comes after it.
    const MarginHold::Secret* secret = heldSecret(activity);
    const auto dropHeld = [&] {
        thread->messages.resize(thread->messages.size() - heldQuestions);
        heldQuestions = 0;
    };
    if (const auto* typed = event.as<Event::Typed>()) {
        if (auto kinds = SecretScan::kinds(typed->text); !kinds.empty()) {
            if (secret) kinds.insert(kinds.begin(), secret->kinds.begin(), secret->kinds.end());
            thread->messages.push_back(MarginThread::Message::you(typed->text));
            ++heldQuestions;
            activity = Activity::held(MarginHold::secret(std::move(kinds)));
            return Effect::none;
        }
        // A new question in place of the held ones: they were not sent, so they are not kept.
        dropHeld();
        thread->messages.push_back(MarginThread::Message::you(typed->text));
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
        heldQuestions = 0;
        activity = Activity::working(thread->workingLabel());
        return confirmed ? Effect::save : Effect::none;
    }
    // Dismissed while held for a credential is the reader's "Don't send": only the held questions
    // go; the thread is kept as it stands, with any reply that came meanwhile.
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
