#include "platform/SerialQueue.h"

namespace nivlet {

namespace {
// The innermost turn this thread holds; each turn links to the one around it.
thread_local const void* innermostTurn = nullptr;
}  // namespace

bool SerialQueue::isCurrent() const {
    for (auto* turn = static_cast<const Turn*>(innermostTurn); turn != nullptr; turn = turn->outer_) {
        if (&turn->queue_ == this) return true;
    }
    return false;
}

SerialQueue::Turn::Turn(SerialQueue& queue)
    : queue_(queue), outer_(static_cast<const Turn*>(innermostTurn)) {
    if (queue.isCurrent()) throw Reentered(queue.label_);
    std::unique_lock lock(queue.mutex_);
    const std::uint64_t ticket = queue.nextTicket_++;
    queue.turnChanged_.wait(lock, [&] { return queue.serving_ == ticket; });
    innermostTurn = this;
}

SerialQueue::Turn::~Turn() {
    innermostTurn = outer_;
    {
        std::lock_guard lock(queue_.mutex_);
        ++queue_.serving_;
    }
    queue_.turnChanged_.notify_all();
}

}  // namespace nivlet
