#include "margin/MarginThreadState.h"

#include <algorithm>

#include "citations/SecretScan.h"

namespace nivlet {

namespace {

using Effect = MarginThreadState::Effect;
using Activity = MarginThreadState::Activity;
using Event = MarginThreadState::Event;

// After the questions still waiting, the reply answers the first of them: it goes right after
// it, and the others keep waiting behind it.
void insertReply(MarginThread& thread, MarginThread::Message reply) {
    const auto waiting = thread.waiting();
    const auto at = static_cast<std::int64_t>(thread.messages.size()) - std::max<std::int64_t>(waiting - 1, 0);
    thread.messages.insert(thread.messages.begin() + at, std::move(reply));
}

const MarginHold::Secret* heldSecret(const Activity& activity) {
    const auto* held = activity.as<Activity::Held>();
    return held ? held->hold.as<MarginHold::Secret>() : nullptr;
}

// The questions held for a credential are the reader's last ones that hold credential-like text.
void dropHeldQuestions(MarginThread& thread) {
    while (!thread.messages.empty() && thread.messages.back().who == MarginThread::Message::Who::you &&
           !SecretScan::kinds(thread.messages.back().text).empty())
        thread.messages.pop_back();
}

}  // namespace

Effect MarginThreadState::apply(const Event& event) {
    if (!thread) return Effect::none;
    // What looks like a credential is neither stored nor indexed until the reader chooses to
    // send it anyway. Until the reader answers the hold, nothing else ends it and nothing is
    // saved: a thread saved now would carry the held question with it.
    const MarginHold::Secret* secret = heldSecret(activity);
    if (const auto* typed = event.as<Event::Typed>()) {
        if (auto kinds = SecretScan::kinds(typed->text); !kinds.empty()) {
            if (secret) kinds.insert(kinds.begin(), secret->kinds.begin(), secret->kinds.end());
            thread->messages.push_back(MarginThread::Message::you(typed->text));
            activity = Activity::held(MarginHold::secret(std::move(kinds)));
            return Effect::none;
        }
        // A new question in place of the held one: the held one is not sent, so not kept.
        if (secret) dropHeldQuestions(*thread);
        thread->messages.push_back(MarginThread::Message::you(typed->text));
        if (!activity.as<Activity::Working>()) activity = Activity::quiet();
        return Effect::save;
    }
    if (const auto* held = event.as<Event::Held>()) {
        if (!secret) activity = Activity::held(held->hold);
        return Effect::none;
    }
    if (const auto* replied = event.as<Event::Replied>()) {
        // A reply to an earlier question waits with the held one for the reader's choice.
        insertReply(*thread, replied->message);
        if (secret) return Effect::none;
        activity = Activity::quiet();
        return Effect::save;
    }
    if (event.as<Event::Sent>()) {
        // Sent while held for a credential is the reader's "Send anyway": the question may now be kept.
        const bool confirmed = secret != nullptr;
        activity = Activity::working(thread->workingLabel());
        return confirmed ? Effect::save : Effect::none;
    }
    // Dismissed.
    activity = Activity::quiet();
    if (!thread->hasReply()) {
        thread.reset();
        return Effect::remove;
    }
    const bool wasUnanswered = thread->isUnanswered();
    thread->dropUnanswered();
    return wasUnanswered ? Effect::save : Effect::none;
}

}  // namespace nivlet
