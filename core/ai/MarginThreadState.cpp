#include "ai/MarginThreadState.h"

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

bool heldForSecret(const Activity& activity) {
    const auto* held = activity.as<Activity::Held>();
    return held && held->hold.as<MarginHold::Secret>();
}

}  // namespace

Effect MarginThreadState::apply(const Event& event) {
    if (!thread) return Effect::none;
    if (const auto* typed = event.as<Event::Typed>()) {
        thread->messages.push_back(MarginThread::Message::you(typed->text));
        // What looks like a credential is neither stored nor indexed until the reader chooses
        // to send it anyway; "Don't send" dismisses it with the thread's unanswered questions.
        if (auto kinds = SecretScan::kinds(typed->text); !kinds.empty()) {
            activity = Activity::held(MarginHold::secret(std::move(kinds)));
            return Effect::none;
        }
        if (!activity.as<Activity::Working>()) activity = Activity::quiet();
        return Effect::save;
    }
    if (const auto* held = event.as<Event::Held>()) {
        activity = Activity::held(held->hold);
        return Effect::none;
    }
    if (const auto* replied = event.as<Event::Replied>()) {
        insertReply(*thread, replied->message);
        activity = Activity::quiet();
        return Effect::save;
    }
    if (event.as<Event::Sent>()) {
        // Sent while held for a credential is the reader's "Send anyway": the question may now be kept.
        const bool confirmed = heldForSecret(activity);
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
